on fronttab()
    tell application id "org.chromium.Chromium"
        with timeout of 2 seconds
            if (count of windows) is 0 then return {}
            set deskWindow to get front window
            if mode of deskWindow is not "normal" then return {}
            set liveTab to active tab of deskWindow
            return {id of deskWindow as text, id of liveTab as text, active tab index of deskWindow, ¬
                count of tabs of deskWindow, URL of liveTab, bounds of deskWindow}
        end timeout
    end tell
end fronttab

on guardclose(wantedWindow, wantedTab, wantedAddress, wantedCount)
    tell application id "org.chromium.Chromium"
        with timeout of 2 seconds
            if (count of windows) is 0 then return "changed"
            set deskWindow to front window
            if mode of deskWindow is not "normal" then return "changed"
            if (id of deskWindow as text) is not wantedWindow then return "changed"
            set liveTab to get active tab of deskWindow
            if (id of liveTab as text) is not wantedTab then return "changed"
            considering case
                if URL of liveTab is not wantedAddress then return "changed"
            end considering
            close liveTab
            return "requested"
        end timeout
    end tell
end guardclose

on guardverify(wantedWindow, wantedTab, wantedCount)
    tell application id "org.chromium.Chromium"
        with timeout of 2 seconds
            if not (exists window id wantedWindow) then return "closed"
            repeat with tabID in (id of tabs of window id wantedWindow)
                if (tabID as text) is wantedTab then return "stillOpen"
            end repeat
            return "closed"
        end timeout
    end tell
end guardverify
