/*
 * Loads, edits and runs the sorted moment lists. A chunk fills the table, TimeLine_Prepare
 * compiles the handlers, and Run_Timelines then turns each eligible instance's position and speed
 * into a range of moment indices that TimeLine_RunMoment runs one by one. Lookup, insertion and
 * these ranges all depend on moments staying in ascending time. Moment code can reach back into
 * the same table, so timelines are looked up again by index, and RunningMoments decides whether
 * removed events and timelines are freed at once or held back.
 */
#include "world/TimeLine.h"

#include "base/NeverDestroyed.h"
#include "base/ResourceTable.h"
#include "data/package/GameImage.h"
#include "data/package/OffsetList.h"
#include "runtime/Value.h"
#include "world/Event.h"
#include "world/Instance.h"
#include "world/Room.h"
#include "world/RoomTransition.h"
#include "world/Script.h"

#include <algorithm>

namespace
{
// Indexed by timeline number; a slot can be empty, so callers check for null.
NeverDestroyed<CResourceTable<CTimeLine>> TimeLines;

// While a moment runs, its code may delete the moment, clear its timeline or delete the
// timeline: what goes is kept here until the outermost moment has returned.
int RunningMoments = 0;
NeverDestroyed<std::vector<CEvent*>> RetiredEvents;
NeverDestroyed<std::vector<CTimeLine*>> RetiredTimeLines;

// Takes over an event that a moment no longer uses; the caller must drop its own pointer. Null, as
// in a script entry, is accepted.
void RetireEvent(CEvent* event)
{
    if (!event) return;
    if (RunningMoments > 0)
        RetiredEvents->push_back(event);
    else
        delete event;
}

// Called once RunningMoments is back to 0, so the timeline destructors, which go through Clear and
// RetireEvent, delete their events directly instead of queueing them again. Swapping into locals
// empties the shared lists before any destructor runs.
void FreeRetired()
{
    std::vector<CTimeLine*> timelines;
    timelines.swap(*RetiredTimeLines);
    for (CTimeLine* t : timelines)
        delete t;
    std::vector<CEvent*> events;
    events.swap(*RetiredEvents);
    for (CEvent* e : events)
        delete e;
}
} // namespace

CTimeLine::~CTimeLine()
{
    Clear();
}

// A record is a name offset, a count n, then n pairs of time and action list offset, 8 bytes each.
// With n = 3, 24 bytes must follow rec + 8, and the last pair starts at rec + 24. On false the
// object may be partly filled, and the caller deletes it.
bool CTimeLine::Load(const CImageView& img, uint32_t rec)
{
    Clear();
    uint32_t nameAt, n;
    // The 64-bit sums keep a huge count from wrapping round. This check covers the whole array,
    // which is why the reads in the loop ignore their results.
    if (!img.U32(rec, nameAt) || !img.U32(rec + 4ull, n) || !img.Has(rec + 8ull, 8ull * n)) return false;
    const char* text = img.Text(nameAt);
    if (nameAt != 0 && !text) return false;
    name = text ? text : "";
    moments.reserve(n);
    for (uint32_t i = 0; i < n; ++i)
    {
        int32_t time = 0;
        uint32_t listAt = 0;
        img.I32(rec + 8ull + 8ull * i, time);
        img.U32(rec + 12ull + 8ull * i, listAt);
        auto* e = new CEvent();
        // Stored before its actions load, so that a failed load leaves the event owned by the
        // timeline and freed with it.
        moments.push_back({time, e, -1});
        // An action list offset of 0 is a moment without actions.
        if (listAt != 0 && !e->Load(img, listAt)) return false;
    }
    // Moments are kept in ascending time; lookups rely on it.
    std::stable_sort(moments.begin(), moments.end(),
                     [](const TimeLineMoment& a, const TimeLineMoment& b) { return a.time < b.time; });
    return true;
}

int CTimeLine::GetMomentTime(int j) const
{
    return (j >= 0 && j < GetMomentCount()) ? moments[static_cast<size_t>(j)].time : 0;
}

const TimeLineMoment* CTimeLine::GetMoment(int j) const
{
    return (j >= 0 && j < GetMomentCount()) ? &moments[static_cast<size_t>(j)] : nullptr;
}

// Gives the count when no moment is late enough, so the result serves both as an insertion point
// and as an exclusive end for a forward walk.
int CTimeLine::FirstMomentAtOrAfter(double t) const
{
    for (int j = 0; j < GetMomentCount(); ++j)
        if (moments[static_cast<size_t>(j)].time >= t) return j;
    return GetMomentCount();
}

// Gives -1 when all moments are later, which serves as the exclusive end of a backward walk.
int CTimeLine::LastMomentAtOrBefore(double t) const
{
    for (int j = GetMomentCount() - 1; j >= 0; --j)
        if (moments[static_cast<size_t>(j)].time <= t) return j;
    return -1;
}

int CTimeLine::FindMoment(int time) const
{
    for (int j = 0; j < GetMomentCount(); ++j)
        if (moments[static_cast<size_t>(j)].time == time) return j;
    return -1;
}

// Leaves an existing moment at that time untouched. Otherwise it inserts in order: with moments at
// 10 and 30, time 20 goes in at index 1.
void CTimeLine::AddMomentScript(int time, int script)
{
    if (FindMoment(time) >= 0) return;
    int at = FirstMomentAtOrAfter(time);
    moments.insert(moments.begin() + at, TimeLineMoment{time, nullptr, script});
}

// Replaces the code of the nearest moment at or before the time, whose own time stays: with
// moments at 10 and 30, time 20 changes the one at 10, and time 5 falls back to the first, also
// 10. An empty timeline gets a new moment at the given time.
void CTimeLine::SetMomentScript(int time, int script)
{
    if (moments.empty())
    {
        moments.push_back({time, nullptr, script});
        return;
    }
    int j = LastMomentAtOrBefore(time);
    if (j < 0) j = 0;
    TimeLineMoment& m = moments[static_cast<size_t>(j)];
    RetireEvent(m.event);
    m.event = nullptr;
    m.script = script;
}

void CTimeLine::DeleteMoment(int time)
{
    int j = FindMoment(time);
    if (j < 0) return;
    RetireEvent(moments[static_cast<size_t>(j)].event);
    moments.erase(moments.begin() + j);
}

void CTimeLine::Clear()
{
    for (auto& m : moments)
        RetireEvent(m.event);
    moments.clear();
}

// Sets the event type and number for each handler; CurrentEventObject must already hold the
// timeline's index, as TimeLine_Prepare arranges. Script entries have nothing to compile here.
bool CTimeLine::Compile()
{
    CurrentEventType = EVENT_TIMELINE;
    for (auto& m : moments)
    {
        CurrentEventNumber = m.time;
        if (m.event && !m.event->Compile()) return false;
    }
    return true;
}

// ---- the table ------------------------------------------------------------

bool TimeLine_LoadChunk(const uint8_t* data, uint32_t size, const CImageView& img)
{
    return OffsetList_Walk(
        img, img.OffsetOf(data), size, {.listDamage = "TMLN chunk is malformed\n", .discard = TimeLine_Clear},
        [](uint32_t count)
        {
            TimeLine_Clear();
            TimeLines->Reset(static_cast<int>(count));
        },
        [&](uint32_t i, uint32_t rec) -> const char*
        {
            auto* t = new CTimeLine();
            if (!t->Load(img, rec))
            {
                delete t;
                return "TMLN record %u is malformed\n";
            }
            TimeLines->Set(static_cast<int>(i), t, t->name.c_str());
            return nullptr;
        });
}

bool TimeLine_Prepare()
{
    for (int i = 0; i < TimeLines->Count(); ++i)
    {
        CTimeLine* t = TimeLines->Get(i);
        if (!t) continue;
        CurrentEventObject = i;
        if (!t->Compile()) return false;
    }
    return true;
}

int TimeLine_Count()
{
    return TimeLines->Count();
}
bool TimeLine_Exists(int index)
{
    return TimeLines->Exists(index);
}

CTimeLine* TimeLine_Get(int index)
{
    return TimeLines->Get(index);
}

const char* TimeLine_GetName(int index)
{
    CTimeLine* t = TimeLine_Get(index);
    return t ? t->name.c_str() : "<undefined>";
}

int TimeLine_Find(const char* name)
{
    return TimeLines->Find(name);
}

int TimeLine_Add()
{
    auto* t = new CTimeLine();
    t->name = "__newtimeline" + std::to_string(TimeLine_Count());
    return TimeLines->Add(t, t->name.c_str());
}

// Deleting index 1 of 5 takes off 4, 3 and 2, drops 1, then files the old 2, 3 and 4 as 1, 2 and
// 3.
bool TimeLine_Delete(int index)
{
    if (!TimeLines->Exists(index)) return false;
    // The table keeps indices in place, so the later slots are taken off the end, the
    // deleted one dropped, and they are filed again one index lower (empty slots too).
    struct Later
    {
        CTimeLine* timeline;
        std::string name;
        bool named;
    };
    std::vector<Later> later;
    while (TimeLines->Count() > index + 1)
    {
        const int last = TimeLines->Count() - 1;
        const char* name = TimeLines->Name(last);
        // The name is copied before the slot goes; the flag keeps a null name distinct from an
        // empty one.
        Later moved{nullptr, name ? name : "", name != nullptr};
        moved.timeline = TimeLines->Release(last);
        TimeLines->RemoveLast();
        later.push_back(std::move(moved));
    }
    CTimeLine* t = TimeLines->Release(index);
    TimeLines->RemoveLast();
    // A running moment may belong to it: it goes once the outermost moment has returned.
    if (RunningMoments > 0)
        RetiredTimeLines->push_back(t);
    else
        delete t;
    // The slots were collected from the end, so the reverse walk restores their order.
    for (auto it = later.rbegin(); it != later.rend(); ++it)
        TimeLines->Add(it->timeline, it->named ? it->name.c_str() : nullptr);
    return true;
}

void TimeLine_Clear()
{
    TimeLines->Clear();
}

void TimeLine_FreeAll()
{
    TimeLine_Clear();
}

void TimeLine_RunMoment(CInstance* self, CInstance* other, int timeline, int j)
{
    // A pending room change stops the remaining moments of a range as well, since each one passes
    // through here.
    if (NewRoomCode != -1) return;
    CTimeLine* t = TimeLine_Get(timeline);
    const TimeLineMoment* m = t ? t->GetMoment(j) : nullptr;
    if (!m || (!m->event && m->script < 0)) return;
    // Moments can nest, so the outer event's identity is put back afterwards.
    int savedObject = CurrentEventObject, savedType = CurrentEventType, savedNumber = CurrentEventNumber;
    CurrentEventObject = timeline;
    CurrentEventType = EVENT_TIMELINE;
    CurrentEventNumber = m->time;
    ++RunningMoments;
    if (m->event)
        m->event->Run(self, other);
    else
    {
        VMValue result{};
        Script_Execute(m->script, self, other, 0, &result, nullptr);
        VMValue_Free(&result);
    }
    // After the code has run, m may point into a changed list or a deleted timeline, so it isn't
    // read again.
    if (--RunningMoments == 0) FreeRetired();
    CurrentEventObject = savedObject;
    CurrentEventType = savedType;
    CurrentEventNumber = savedNumber;
}

void Run_Timelines()
{
    if (!CurrentRoom) return;
    // Instances stamped later than this pass, such as ones created by a moment, wait for the next
    // step.
    const int64_t pass = EventPass_Begin();
    for (CInstance* inst = CurrentRoom->active.first; inst;)
    {
        CInstance* next = inst->i_next;
        CTimeLine* t = TimeLine_Get(inst->i_timelineindex);
        if (inst->i_marked || inst->i_deactivated || inst->i_createstamp > pass || !inst->i_timelinerunning ||
            !t || t->GetMomentCount() == 0)
        {
            inst = next;
            continue;
        }
        const int index = inst->i_timelineindex;
        const float p = inst->i_timelineposition;
        const float s = inst->i_timelinespeed;
        // A moment may edit the timeline; every step re-reads it through its index.
        if (s == 0)
        {
            // At speed 0, moments run only if the position was moved forward since the last step:
            // from 3 to 6 runs times 3, 4 and 5. Storing p as the previous position below makes
            // the next range empty.
            int from = t->FirstMomentAtOrAfter(inst->i_timelinepositionprevious);
            int to = t->FirstMomentAtOrAfter(p);
            for (int j = from; j < to; ++j)
                TimeLine_RunMoment(inst, inst, index, j);
        }
        else if (s > 0)
        {
            // The range includes p and excludes p + s: from 5 at speed 2 it runs times 5 and 6,
            // and the next step starts with 7, so none runs twice.
            int from = t->FirstMomentAtOrAfter(p);
            int to = t->FirstMomentAtOrAfter(static_cast<double>(p) + s);
            for (int j = from; j < to; ++j)
                TimeLine_RunMoment(inst, inst, index, j);
        }
        else
        {
            // The mirrored range, latest first: from 10 at speed -3 it runs times 10, 9 and 8 and
            // leaves 7 to the next step.
            int from = t->LastMomentAtOrBefore(p);
            int to = t->LastMomentAtOrBefore(static_cast<double>(p) + s);
            for (int j = from; j > to; --j)
                TimeLine_RunMoment(inst, inst, index, j);
        }
        // A position set by a moment's code is kept; the speed is added only when it is unchanged.
        if (inst->i_timelineposition == p)
            inst->i_timelineposition = static_cast<float>(static_cast<double>(p) + s);
        inst->i_timelinepositionprevious = p;
        // Looked up again because a moment may have deleted or emptied the timeline.
        if (inst->i_timelineloop && (t = TimeLine_Get(index)) != nullptr && t->GetMomentCount() > 0)
        {
            float last = static_cast<float>(t->GetMomentTime(t->GetMomentCount() - 1));
            // Strictly past the last moment: with the last at 10 and speed 1, position 10 stays,
            // its moment runs in the next step, and 11 then wraps to 0.
            if (s >= 0 && inst->i_timelineposition > last)
                inst->i_timelineposition = 0;
            else if (s < 0 && inst->i_timelineposition < 0)
                inst->i_timelineposition = last;
        }
        inst = next;
    }
}

bool TimeLine_LoadChunk(uint32_t offset, uint32_t size)
{
    return GameData_ReadChunk(offset, size, TimeLine_LoadChunk);
}
