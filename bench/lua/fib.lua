-- Recursive Fibonacci. Arguments: n, repetitions. Prints the result and the seconds taken.
local n, reps = tonumber(arg[1]) or 25, tonumber(arg[2]) or 1
local function fib(k)
    if k < 2 then return k end
    return fib(k - 1) + fib(k - 2)
end
local t0 = os.clock()
local r
for _ = 1, reps do r = fib(n) end
print(r, os.clock() - t0)
