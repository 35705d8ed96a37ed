-- The driver of every program: `work` runs once per line read from stdin and its result
-- goes back as one line, so the runner times each run alone, on its own clock, after the
-- chunk is compiled. A string goes back as it is; a number as the runner writes one. Runs
-- on lua5.4 and on luajit (which has no math.type: its numbers are all floats).
return function(work)
    for _ in io.lines() do
        local r = work()
        if type(r) == "string" then
            io.write(r, "\n")
        else
            if math.type and math.type(r) == "integer" then r = r + 0.0 end
            io.write(string.format("%.15g", r), "\n")
        end
        io.flush()
    end
end
