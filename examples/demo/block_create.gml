hspeed = BLOCK_SPEED;
vspeed = BLOCK_SPEED / 2;
