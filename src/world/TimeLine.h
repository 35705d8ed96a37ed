// Timelines: lists of moments (a step number with code) that an instance runs
// as its timeline position advances; the TMLN chunk, the table, the moment
// edits of the timeline built-ins and the timeline step stage.
//
// Deleting a timeline moves the later ones down one index and shortens the table.
// Instances keep the timeline index they hold: one that named a later timeline now
// names the one that moved into that index, or none past the end.
#pragma once

#include "data/package/GameImage.h"

#include <cstdint>
#include <string>
#include <vector>

class CEvent;
class CInstance;

// One moment's entry: a handler, or a script attached at run time.
struct TimeLineMoment
{
    int time;
    CEvent* event; // owned; null for a script entry
    int script;    // script index for a script entry, else -1
};

class CTimeLine
{
  public:
    std::string name;                    // set before filing: the table keeps the copy TimeLine_Find uses
    std::vector<TimeLineMoment> moments; // ascending time

    virtual ~CTimeLine();
    bool Load(const CImageView& image, uint32_t recordOffset);
    int GetMomentCount() const { return static_cast<int>(moments.size()); }
    int GetMomentTime(int j) const;
    const TimeLineMoment* GetMoment(int j) const;
    int FirstMomentAtOrAfter(double t) const;
    int LastMomentAtOrBefore(double t) const;
    int FindMoment(int time) const;
    void AddMomentScript(int time, int script);
    void SetMomentScript(int time, int script);
    void DeleteMoment(int time);
    void Clear();
    bool Compile();
};

bool TimeLine_LoadChunk(const uint8_t* data, uint32_t size, const CImageView& image);
// The same on the chunk at offset of the loaded game file (the loader's chunk walk).
bool TimeLine_LoadChunk(uint32_t offset, uint32_t size);
bool TimeLine_Prepare();
int TimeLine_Count();
bool TimeLine_Exists(int index);
CTimeLine* TimeLine_Get(int index);
const char* TimeLine_GetName(int index);
int TimeLine_Find(const char* name);
int TimeLine_Add();
bool TimeLine_Delete(int index);
void TimeLine_Clear();
void TimeLine_FreeAll();
void TimeLine_RunMoment(CInstance* self, CInstance* other, int timeline, int moment);
// The step stage.
void Run_Timelines();
