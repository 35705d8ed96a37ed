#include "support/GameChunks.h"

#include "app/GameData.h"
#include "assets/Background.h"
#include "assets/Sprite.h"
#include "world/Object.h"
#include "world/Room.h"
#include "world/Script.h"
#include "world/TimeLine.h"

#include <sstream>

bool TestGame_LoadChunks()
{
    for (const GameChunk& c : GameChunks)
    {
        bool ok = true;
        if (c.tag == ChunkTag("GEN8"))
            ok = Header_Load(c.offset, c.size);
        else if (c.tag == ChunkTag("SPRT"))
            ok = Sprite_LoadChunk(c.offset, c.size);
        else if (c.tag == ChunkTag("BGND"))
            ok = Background_LoadChunk(c.offset, c.size);
        else if (c.tag == ChunkTag("SCPT"))
            ok = Script_LoadChunk(c.offset, c.size);
        else if (c.tag == ChunkTag("TMLN"))
            ok = TimeLine_LoadChunk(c.offset, c.size);
        else if (c.tag == ChunkTag("OBJT"))
            ok = Object_LoadChunk(c.offset, c.size);
        else if (c.tag == ChunkTag("ROOM"))
            ok = Room_LoadChunk(c.offset, c.size);
        if (!ok) return false;
    }
    return true;
}

std::vector<std::string> TestGame_Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}
