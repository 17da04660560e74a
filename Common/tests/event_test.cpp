#include <Common/event.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Recorder {
    std::vector<std::string>* log = nullptr;
    std::string name;
    void onInt(int v) { log->push_back(name + ":" + std::to_string(v)); }
    void onOther(int v) { log->push_back(name + "/other:" + std::to_string(v)); }
};

TEST(EventSignal, EmitWithoutConnectionsDoesNothingAndOrderIsConnectionOrder)
{
    event::common_signal1<int> signal;
    signal.emit(1); // nothing connected
    std::vector<std::string> log;
    Recorder a{&log, "a"}, b{&log, "b"}, c{&log, "c"};
    EXPECT_TRUE(signal.connect(&b, &Recorder::onInt));
    EXPECT_TRUE(signal.connect(&a, &Recorder::onInt));
    EXPECT_TRUE(signal.connect(&c, &Recorder::onInt));
    signal.emit(7);
    EXPECT_EQ(log, (std::vector<std::string>{"b:7", "a:7", "c:7"}));
}

TEST(EventSignal, SecondConnectOfTheSameObjectKeepsTheFirstMethod)
{
    event::common_signal1<int> signal;
    std::vector<std::string> log;
    Recorder a{&log, "a"};
    EXPECT_TRUE(signal.connect(&a, &Recorder::onInt));
    EXPECT_FALSE(signal.connect(&a, &Recorder::onOther));
    EXPECT_FALSE(signal.connect(&a, &Recorder::onInt));
    signal.emit(3);
    EXPECT_EQ(log, (std::vector<std::string>{"a:3"}));
    EXPECT_EQ(signal.size(), 1u);
}

TEST(EventSignal, DisconnectOfUnknownObjectChangesNothing)
{
    event::common_signal1<int> signal;
    std::vector<std::string> log;
    Recorder a{&log, "a"}, stranger{&log, "x"};
    signal.connect(&a, &Recorder::onInt);
    signal.disconnect(&stranger);
    signal.emit(1);
    EXPECT_EQ(log, (std::vector<std::string>{"a:1"}));
}

// Listeners that change the list from inside an emit.
struct Mutator {
    event::common_signal0* signal = nullptr;
    std::vector<std::string>* log = nullptr;
    std::string name;
    Mutator* removeOther = nullptr;
    Mutator* addOther = nullptr;
    bool removeSelf = false;
    void fire()
    {
        log->push_back(name);
        if (removeSelf)
            signal->disconnect(this);
        if (removeOther)
            signal->disconnect(removeOther);
        if (addOther)
            signal->connect(addOther, &Mutator::fire);
    }
};

TEST(EventSignal, ListChangesDuringAnEmit)
{
    struct Case {
        const char* what;
        int selfRemover;   // index that removes itself, or -1
        int remover;       // index that removes `removed`
        int removed;
        int adder;         // index that connects a new listener
        std::vector<std::string> first, second;
    };
    const Case cases[] = {
        {"self removal keeps later listeners", 0, -1, -1, -1, {"0", "1", "2"}, {"1", "2"}},
        {"removing a later listener skips it", -1, 0, 2, -1, {"0", "1"}, {"0", "1"}},
        {"removing an earlier listener", -1, 2, 0, -1, {"0", "1", "2"}, {"1", "2"}},
        {"added listener waits for the next emit", -1, -1, -1, 1, {"0", "1", "2"}, {"0", "1", "2", "new"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        event::common_signal0 signal;
        std::vector<std::string> log;
        Mutator m[3], added;
        added.signal = &signal;
        added.log = &log;
        added.name = "new";
        for (int i = 0; i < 3; ++i) {
            m[i].signal = &signal;
            m[i].log = &log;
            m[i].name = std::to_string(i);
            signal.connect(&m[i], &Mutator::fire);
        }
        if (c.selfRemover >= 0)
            m[c.selfRemover].removeSelf = true;
        if (c.remover >= 0)
            m[c.remover].removeOther = &m[c.removed];
        if (c.adder >= 0)
            m[c.adder].addOther = &added;
        signal.emit();
        EXPECT_EQ(log, c.first);
        log.clear();
        for (auto& x : m)
            x.addOther = nullptr;
        signal.emit();
        EXPECT_EQ(log, c.second);
    }
}

struct Counter {
    std::atomic<int> calls{0};
    void on(const char*, const char*, const char*, const char*, int, const char*, const char*) { ++calls; }
};

TEST(EventSignal, SevenArgumentSignalFromTwoThreads)
{
    event::common_signal7<const char*, const char*, const char*, const char*, int, const char*, const char*> signal;
    Counter steady;
    signal.connect(&steady, &Counter::on);
    std::atomic<bool> stop{false};
    std::thread raiser([&] {
        while (!stop)
            signal.emit("a", "b", "c", "d", 1, "e", "f");
    });
    // The raiser is running before the list changes start.
    while (steady.calls == 0)
        std::this_thread::yield();
    // Connect and disconnect short-lived listeners while the other thread
    // raises: a disconnected listener is never called after its disconnect.
    for (int i = 0; i < 300; ++i) {
        auto transient = std::make_unique<Counter>();
        signal.connect(transient.get(), &Counter::on);
        std::this_thread::yield();
        signal.disconnect(transient.get());
        const int after = transient->calls;
        std::this_thread::yield();
        EXPECT_EQ(transient->calls, after);
    }
    stop = true;
    raiser.join();
    EXPECT_GT(steady.calls, 0);
    EXPECT_EQ(signal.size(), 1u);
}

struct Delegate {
    std::vector<std::string>* log;
    event::Signal4<int, unsigned, unsigned, void*>* set = nullptr;
    std::string name;
    bool eraseSelf = false;
    void on(int code, unsigned, unsigned, void*)
    {
        log->push_back(name + ":" + std::to_string(code));
        if (eraseSelf)
            set->disconnect(this, &Delegate::on);
    }
    void also(int code, unsigned, unsigned, void*) { log->push_back(name + "/also:" + std::to_string(code)); }
};

TEST(EventSignal4, DelegateMayEraseItselfAndLaterRaisesSkipIt)
{
    event::Signal4<int, unsigned, unsigned, void*> set;
    std::vector<std::string> log;
    Delegate d[2] = {{&log, &set, "a", true}, {&log, &set, "b", false}};
    set.connect(&d[0], &Delegate::on);
    set.connect(&d[1], &Delegate::on);
    EXPECT_FALSE(set.connect(&d[1], &Delegate::on));
    EXPECT_TRUE(set.connect(&d[1], &Delegate::also)); // another method of the same object is another delegate
    set.emit(1, 0, 0, nullptr);
    EXPECT_EQ(log.size(), 3u);
    log.clear();
    set.emit(2, 0, 0, nullptr);
    ASSERT_EQ(log.size(), 2u);
    for (const auto& line : log)
        EXPECT_EQ(line.rfind("b", 0), 0u) << line;
}

} // namespace
