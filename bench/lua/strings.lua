-- String building by repeated concatenation. Argument: n. The result is the string itself.
local n = tonumber(arg[1])
dofile((arg[0]:match("(.*/)") or "") .. "harness.lua")(function()
    local n = n
    local s = ""
    local i = 0
    while i < n do
        s = s .. "ab"
        i = i + 1
    end
    return s
end)
