-- The call loop of intrpret_bench: n calls of a one-argument procedure that
-- returns its argument plus one. Prints the result and the processor time the
-- loop took, in seconds.
local function inc(x)
    return x + 1
end

local function calls(n)
    local i = 0
    while i < n do
        i = inc(i)
    end
    return i
end

local n = tonumber(arg[1])
local start = os.clock()
local result = calls(n)
print(result, os.clock() - start)
