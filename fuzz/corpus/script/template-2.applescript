on fronttab()
    return {"44", "9", 3, 5, "https://example.com/pim-round-trip", {10, 30, 910, 630}}
end fronttab

on guardclose(wantedWindow, wantedTab, wantedAddress, wantedCount)
    if class of wantedWindow is not text then return "failed"
    if wantedWindow is "44" and wantedTab is "9" and ¬
        wantedAddress is "https://example.com/pim-round-trip" and wantedCount is 5 then return "requested"
    return "changed"
end guardclose

on guardverify(wantedWindow, wantedTab, wantedCount)
    if wantedWindow is "44" and wantedTab is "9" and wantedCount is 5 then return "closed"
    return "stillOpen"
end guardverify
