/*
 * Checks the stack and queue built-ins, and the queue routines that C++ code calls directly. Both
 * containers keep a slot after its value has left, so the tests look at what happens when such
 * slots are reused or moved. In the queue a dequeue just advances the head, until enough dead
 * slots have built up for the live values to be shifted to the front.
 */
#include "DsTestSupport.h"

#include "data/ds/DsQueue.h"
#include "data/ds/DsStack.h"

#include <string>

TEST_F(DsTest, StackPushPop)
{
    const int id = CallId("ds_stack_create");
    EXPECT_TRUE(RealIs(CallBuiltin("ds_stack_pop", {R(id)}), 0));
    EXPECT_TRUE(RealIs(CallBuiltin("ds_stack_top", {R(id)}), 0));
    // Several values in one call are pushed from left to right, so the last one ends on top.
    CallBuiltin("ds_stack_push", {R(id), R(1), S("two"), S("three")});
    EXPECT_TRUE(RealIs(CallBuiltin("ds_stack_size", {R(id)}), 3));
    EXPECT_TRUE(TextIs(CallBuiltin("ds_stack_top", {R(id)}), "three"));
    EXPECT_TRUE(TextIs(CallBuiltin("ds_stack_pop", {R(id)}), "three"));
    CallBuiltin("ds_stack_push", {R(id), S("four")}); // overwrites the popped slot
    EXPECT_TRUE(TextIs(CallBuiltin("ds_stack_pop", {R(id)}), "four"));
    EXPECT_TRUE(TextIs(CallBuiltin("ds_stack_pop", {R(id)}), "two"));
    EXPECT_TRUE(RealIs(CallBuiltin("ds_stack_pop", {R(id)}), 1));
    EXPECT_TRUE(RealIs(CallBuiltin("ds_stack_empty", {R(id)}), 1));

    CConsoleCapture capture(OutputConsole);
    // A push without a value is reported with the bad-index text although the id is valid.
    CallBuiltin("ds_stack_push", {R(id)});
    EXPECT_NE(capture.Text().find(kNoSuchDs), std::string::npos);
}

TEST_F(DsTest, QueueCompactionMovesValues)
{
    // Strings, so that a byte copy left behind would be freed twice under ASan.
    const int id = CallId("ds_queue_create");
    CDS_Queue* queue = DsQueueTable.Get(id);
    for (int i = 0; i < 40; ++i)
        CallBuiltin("ds_queue_enqueue", {R(id), S(std::to_string(i).c_str())});

    struct Step
    {
        int dequeued; // total so far
        int head;
        int tail;
        const char* last;
    } steps[] = {
        {16, 16, 40, "15"}, {17, 17, 40, "16"}, // 17 > 16 but not > 40 / 2
        {20, 20, 40, "19"}, {21, 0, 19, "20"},  // 21 > 20: the 19 live values move to the front
        {22, 1, 19, "21"},
    };
    int done = 0;
    for (const Step& s : steps)
    {
        // The steps hold running totals, so done carries over and each step must ask for more than
        // the one before; otherwise last stays unset.
        Owned last;
        while (done < s.dequeued)
        {
            last = CallBuiltin("ds_queue_dequeue", {R(id)});
            ++done;
        }
        SCOPED_TRACE(s.dequeued);
        EXPECT_TRUE(TextIs(last, s.last));
        EXPECT_EQ(queue->HeadIndex(), s.head);
        EXPECT_EQ(queue->TailIndex(), s.tail);
    }
    EXPECT_TRUE(TextIs(CallBuiltin("ds_queue_head", {R(id)}), "22"));
    EXPECT_TRUE(TextIs(CallBuiltin("ds_queue_tail", {R(id)}), "39"));
    EXPECT_TRUE(RealIs(CallBuiltin("ds_queue_size", {R(id)}), 18));
    // The tail runs from 19 to 29, over slots whose strings now live at the front; overwriting
    // them must not free those strings.
    for (int i = 0; i < 10; ++i) // reuse the slots the move left behind
        CallBuiltin("ds_queue_enqueue", {R(id), S("more")});
    CallBuiltin("ds_queue_clear", {R(id)});
    EXPECT_TRUE(RealIs(CallBuiltin("ds_queue_head", {R(id)}), 0));
    EXPECT_TRUE(RealIs(CallBuiltin("ds_queue_empty", {R(id)}), 1));
}

TEST_F(DsTest, QueueCopyKeepsTheNewestValue)
{
    const int src = CallId("ds_queue_create");
    for (int i = 0; i < 16; ++i) // tail reaches the capacity of 16
        CallBuiltin("ds_queue_enqueue", {R(src), R(i)});
    // The head is now 1 and the tail 16, so the copy has to take 15 values, up to and including
    // slot 15.
    CallBuiltin("ds_queue_dequeue", {R(src)});
    const int dst = CallId("ds_queue_create");
    CallBuiltin("ds_queue_copy", {R(dst), R(src)});
    EXPECT_TRUE(RealIs(CallBuiltin("ds_queue_tail", {R(dst)}), 15));
    EXPECT_TRUE(RealIs(CallBuiltin("ds_queue_head", {R(dst)}), 1));
    EXPECT_TRUE(RealIs(CallBuiltin("ds_queue_size", {R(dst)}), 15));

    // Enqueue with no value does nothing and reports nothing.
    CConsoleCapture capture(OutputConsole);
    CallBuiltin("ds_queue_enqueue", {R(dst)});
    CallBuiltin("ds_queue_enqueue", {R(99)});
    EXPECT_EQ(capture.Text(), "");
}

TEST_F(DsTest, InternalQueueRoutines)
{
    const int id = CreateDsQueue();
    // Each value is a pair of a real and a text: a null text queues the real, and otherwise the
    // text is queued.
    EnqueueDsValues(id, 2, 4.0, (const char*)nullptr, 0.0, "text");
    EXPECT_EQ(GetDsQueueSize(id), 2);
    EXPECT_EQ(GetDsQueueSize(-1), 0);
    Owned v;
    DequeueDsValue(id, v.p());
    EXPECT_TRUE(RealIs(v, 4));
    DequeueDsValue(id, v.p());
    EXPECT_TRUE(TextIs(v, "text"));
    EnqueueDsValues(id, 1, 1.0, (const char*)nullptr);
    ClearDsQueue(id);
    EXPECT_EQ(GetDsQueueSize(id), 0);
}
