-- The string loop of intrpret_bench: n rounds of two concatenations and two
-- comparisons of the strings they make. Prints the result and the processor
-- time the loop took, in seconds.
local function strings(n)
    local c, i = 0, 0
    local a, b = "", ""
    while i < n do
        a = "key" .. (i % 8)
        b = a .. a
        if b == "key3key3" then
            c = c + 1
        end
        if a < b then
            c = c + 1
        end
        i = i + 1
    end
    return c
end

local n = tonumber(arg[1])
local start = os.clock()
local result = strings(n)
print(result, os.clock() - start)
