on fronttab()
    tell application id "org.chromium.Chromium"
        with timeout of 2 seconds
            if (count of windows) is 0 then return {}
            set deskWindow to front window
            set liveTab to current tab of deskWindow
            if liveTab is missing value then return {}
            set tabIndex to index of liveTab
            set pageURL to URL of liveTab
            if pageURL is missing value then return {}
            return {id of deskWindow as text, tabIndex as text, tabIndex, count of tabs of deskWindow, ¬
                pageURL, bounds of deskWindow}
        end timeout
    end tell
end fronttab

on guardclose(wantedWindow, wantedTab, wantedAddress, wantedCount)
    tell application id "org.chromium.Chromium"
        with timeout of 2 seconds
            if (count of windows) is 0 then return "changed"
            set deskWindow to front window
            if (id of deskWindow as text) is not wantedWindow then return "changed"
            if (count of tabs of deskWindow) is not wantedCount then return "changed"
            set liveTab to get current tab of deskWindow
            if (index of liveTab as text) is not wantedTab then return "changed"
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
            set numberID to wantedWindow as integer
            if not (exists window id numberID) then return "closed"
            if (count of tabs of window id numberID) is less than wantedCount then return "closed"
            return "stillOpen"
        end timeout
    end tell
end guardverify
