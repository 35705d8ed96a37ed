-- N moving 32 x 32 textured sprites drawn each frame: the scene the runner's drawing
-- benchmark plays. Arguments: sprites, measured frames, warm-up frames. Prints
-- "frames<TAB>sprites<TAB>seconds" for the measured frames and quits.
local n, frames, warm = 1000, 100, 20
local image
local xs, ys, dxs, dys = {}, {}, {}, {}

function love.load(args)
  n = tonumber(args[1]) or n
  frames = tonumber(args[2]) or frames
  warm = tonumber(args[3]) or warm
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

-- The frame loop without the default loop's millisecond sleep: frames as fast as they draw.
function love.run()
  love.load(love.arg.parseGameArguments(arg))
  local frame, started = 0, 0
  return function()
    love.event.pump()
    for name in love.event.poll() do
      if name == "quit" then return 0 end
    end
    move()
    draw()
    love.graphics.present()
    frame = frame + 1
    if frame == warm then started = love.timer.getTime() end
    if frame == warm + frames then
      io.write(string.format("%d\t%d\t%.6f\n", frames, n, love.timer.getTime() - started))
      io.flush()
      return 0
    end
  end
end
