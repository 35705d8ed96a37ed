-- A numeric loop with arithmetic. Arguments: n, repetitions.
local n, reps = tonumber(arg[1]) or 1000000, tonumber(arg[2]) or 1
local t0 = os.clock()
local s
for _ = 1, reps do
    s = 0
    local i = 0
    while i < n do
        s = s + (i * 3 + 1) / 2 - (i % 7)
        i = i + 1
    end
end
print(s, os.clock() - t0)
