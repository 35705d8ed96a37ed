-- The drawing benchmark's peer scenes. Arguments: scene ("sprites" or "game"), sprites,
-- measured frames, warm-up frames. "sprites" moves flat arrays of positions and draws them;
-- "game" keeps one table per mover with its own update, as a game's objects would.
-- Prints "frames<TAB>sprites<TAB>seconds<TAB>r<TAB>g<TAB>b" for the measured frames, where
-- r g b is the pixel under the first mover in the last frame, and quits.
local scene, n, frames, warm = "sprites", 1000, 100, 20
local image
local xs, ys, dxs, dys = {}, {}, {}, {}
local movers = {}

local Mover = {}
Mover.__index = Mover

function Mover:update()
  local x, y = self.x + self.dx, self.y + self.dy
  if x < 0 then x = x + 640 elseif x >= 640 then x = x - 640 end
  if y < 0 then y = y + 480 elseif y >= 480 then y = y - 480 end
  self.x, self.y = x, y
end

function Mover:draw()
  love.graphics.draw(image, self.x, self.y)
end

function love.load(args)
  scene = args[1] or scene
  n = tonumber(args[2]) or n
  frames = tonumber(args[3]) or frames
  warm = tonumber(args[4]) or warm
  local data = love.image.newImageData(32, 32)
  data:mapPixel(function(x, y)
    if x < 16 then return 1, (y < 16) and 0 or 1, 0, 1 end
    return 0, 0.5, 1, 1
  end)
  image = love.graphics.newImage(data)
  image:setFilter("nearest", "nearest")
  for i = 1, n do
    local k = i - 1
    xs[i], ys[i] = (k * 37) % 640, (k * 53) % 480
    dxs[i], dys[i] = (k % 5) - 2, (math.floor(k / 5) % 5) - 2
    movers[i] = setmetatable({x = xs[i], y = ys[i], dx = dxs[i], dy = dys[i]}, Mover)
  end
end

local function move()
  for i = 1, n do
    local x, y = xs[i] + dxs[i], ys[i] + dys[i]
    if x < 0 then x = x + 640 elseif x >= 640 then x = x - 640 end
    if y < 0 then y = y + 480 elseif y >= 480 then y = y - 480 end
    xs[i], ys[i] = x, y
  end
end

local function draw()
  love.graphics.clear(0, 0, 0, 1)
  for i = 1, n do love.graphics.draw(image, xs[i], ys[i]) end
end

local function step()
  for i = 1, n do movers[i]:update() end
end

local function drawMovers()
  love.graphics.clear(0, 0, 0, 1)
  for i = 1, n do movers[i]:draw() end
end

-- The frame loop without the default loop's millisecond sleep: frames as fast as they draw.
function love.run()
  love.load(love.arg.parseGameArguments(arg))
  local game = scene == "game"
  local frame, started, elapsed = 0, 0, 0
  return function()
    love.event.pump()
    for name in love.event.poll() do
      if name == "quit" then return 0 end
    end
    if game then step() drawMovers() else move() draw() end
    frame = frame + 1
    if frame == warm + frames then
      local px = math.floor(game and movers[1].x or xs[1]) + 1
      local py = math.floor(game and movers[1].y or ys[1]) + 1
      love.graphics.captureScreenshot(function(data)
        elapsed = love.timer.getTime() - started
        local r, g, b = data:getPixel(px, py)
        io.write(string.format("%d\t%d\t%.6f\t%d\t%d\t%d\n", frame - warm, n, elapsed,
          math.floor(r * 255 + 0.5), math.floor(g * 255 + 0.5), math.floor(b * 255 + 0.5)))
        io.flush()
      end)
    end
    -- The last frame's present takes the screenshot, which waits for every queued frame to be
    -- drawn: it is inside the timed span, as the runner's read of its last frame is.
    love.graphics.present()
    if frame == warm then started = love.timer.getTime() end
    if frame == warm + frames then return 0 end
  end
end
