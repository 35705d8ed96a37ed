-- String building by repeated concatenation. Arguments: n, repetitions.
local n, reps = tonumber(arg[1]) or 20000, tonumber(arg[2]) or 1
local t0 = os.clock()
local s
for _ = 1, reps do
    s = ""
    local i = 0
    while i < n do
        s = s .. "ab"
        i = i + 1
    end
end
print(#s, os.clock() - t0)
