-- The arithmetic loop of intrpret_bench: the sum of 1..n, in the same shape
-- as the script (a while loop over locals). Prints the result and the
-- processor time the loop took, in seconds.
local function sum(n)
    local s, i = 0, 1
    while i <= n do
        s = s + i
        i = i + 1
    end
    return s
end

local n = tonumber(arg[1])
local start = os.clock()
local result = sum(n)
print(result, os.clock() - start)
