on t()
tell application id "org.chromium.Chromium"
with timeout of 2 seconds
return URL of active tab of front window
end timeout
close tab id 5 of window 1
end tell
end t
