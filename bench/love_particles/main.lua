-- N live particles of one system updated and drawn each frame: the scene the runner's particle
-- benchmark plays. One burst over the whole window, lives longer than the run, speeds of 0.5
-- to 2 pixels a step in any direction, sizes 0.2 to 0.5 of a 64 x 64 disc; a step is 1/60 s.
-- Arguments: particles, measured frames, warm-up frames. Prints
-- "frames<TAB>particles<TAB>seconds" for the measured frames and quits.
local n, frames, warm = 10000, 100, 20
local system

function love.load(args)
  n = tonumber(args[1]) or n
  frames = tonumber(args[2]) or frames
  warm = tonumber(args[3]) or warm
  local data = love.image.newImageData(64, 64)
  data:mapPixel(function(x, y)
    local dx, dy = x - 31.5, y - 31.5
    return 1, 1, 1, (dx * dx + dy * dy <= 28 * 28) and 1 or 0
  end)
  local image = love.graphics.newImage(data)
  image:setFilter("nearest", "nearest")
  system = love.graphics.newParticleSystem(image, n)
  system:setParticleLifetime(100000, 100000)
  system:setSpeed(0.5 * 60, 2 * 60)
  system:setDirection(0)
  system:setSpread(2 * math.pi)
  system:setSizes(0.2, 0.5)
  system:setSizeVariation(1)
  system:setEmissionArea("uniform", 320, 240)
  system:setPosition(320, 240)
  system:setEmissionRate(0)
  system:emit(n)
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
    system:update(1 / 60)
    love.graphics.clear(0, 0, 0, 1)
    love.graphics.draw(system)
    frame = frame + 1
    if frame == warm + frames then
      -- The screenshot waits for every queued frame to be drawn, as the runner's pixel reads
      -- in its last frame do, so both timed spans end with the drawing finished.
      love.graphics.captureScreenshot(function()
        io.write(string.format("%d\t%d\t%.6f\n", frames, system:getCount(), love.timer.getTime() - started))
        io.flush()
      end)
    end
    love.graphics.present()
    if frame == warm then started = love.timer.getTime() end
    if frame == warm + frames then return 0 end
  end
end
