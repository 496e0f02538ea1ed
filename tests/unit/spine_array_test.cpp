// CVornArray with room before its elements: RemoveAt, InsertAt, SetAtGrow, SetSize, Add and
// RemoveAll around that room, for strings (moved element by element) and pointers (moved as
// bytes), on the heap and in lent room, checked against a std::vector after every step; an
// argument that is an element of the array; copies, moves and swaps.
#include <vorntag/VornTag.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "frame/ArrayAccess.h"

namespace {

// The values an array of T holds in these tests, made from a number.
CString MakeValue(CString*, int n) {
    // Longer than a short string's inline room, so that a moved-from or freed string shows.
    return CString(("value-number-" + std::to_string(n) + "-with-heap-text").c_str());
}
void* MakeValue(void**, int n) {
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(n) * 16 + 8);
}

template <typename Array, typename T>
void ExpectSame(const Array& a, const std::vector<T>& m) {
    ASSERT_EQ(static_cast<int>(m.size()), a.GetSize());
    ASSERT_EQ(m.empty(), a.IsEmpty());
    ASSERT_EQ(static_cast<int>(m.size()) - 1, a.GetUpperBound());
    ASSERT_EQ(static_cast<std::ptrdiff_t>(m.size()), a.end() - a.begin());
    for (size_t i = 0; i < m.size(); ++i) {
        ASSERT_EQ(m[i], a.GetAt(static_cast<int>(i))) << i;
        ASSERT_EQ(&a.GetAt(static_cast<int>(i)), a.GetData() + i) << i;
    }
    EXPECT_THROW(a.GetAt(static_cast<int>(m.size())), CInvalidArgException);
}

enum Op { kAdd, kRemove, kInsert, kSetAtGrow, kSetSize, kRemoveAll };

struct Step {
    Op op;
    int i;
    int n;
};

// Applies one step to the array and the model, the same way, or expects the array to refuse
// it and stay as it was.
template <typename Array, typename T>
void Apply(Array& a, std::vector<T>& m, const Step& s, int& nNext) {
    T v = MakeValue(static_cast<T*>(nullptr), nNext++);
    const int nSize = static_cast<int>(m.size());
    switch (s.op) {
        case kAdd:
            ASSERT_EQ(nSize, a.Add(v));
            m.push_back(v);
            break;
        case kRemove:
            if (s.i < 0 || s.n < 0 || s.i + s.n > nSize) {
                EXPECT_THROW(a.RemoveAt(s.i, s.n), CInvalidArgException);
                break;
            }
            a.RemoveAt(s.i, s.n);
            m.erase(m.begin() + s.i, m.begin() + s.i + s.n);
            break;
        case kInsert:
            if (s.i < 0 || s.i > nSize) {
                EXPECT_THROW(a.InsertAt(s.i, v), CInvalidArgException);
                break;
            }
            a.InsertAt(s.i, v);
            m.insert(m.begin() + s.i, v);
            break;
        case kSetAtGrow:
            if (s.i < 0) {
                EXPECT_THROW(a.SetAtGrow(s.i, v), CInvalidArgException);
                break;
            }
            a.SetAtGrow(s.i, v);
            if (s.i >= nSize) m.resize(static_cast<size_t>(s.i) + 1);
            m[static_cast<size_t>(s.i)] = v;
            break;
        case kSetSize:
            a.SetSize(s.n);
            m.resize(static_cast<size_t>(s.n < 0 ? 0 : s.n));
            break;
        case kRemoveAll:
            a.RemoveAll();
            m.clear();
            break;
    }
}

struct Case {
    const char* pszName;
    std::vector<Step> steps;
};

// Each case starts from eight elements added in turn.
const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        {"front removals one by one to empty, then adds",
         {{kRemove, 0, 1},
          {kRemove, 0, 1},
          {kRemove, 0, 1},
          {kRemove, 0, 1},
          {kRemove, 0, 1},
          {kRemove, 0, 1},
          {kRemove, 0, 1},
          {kRemove, 0, 1},
          {kAdd, 0, 0},
          {kAdd, 0, 0}}},
        {"removals in the front half move the front part",
         {{kRemove, 1, 1}, {kRemove, 2, 2}, {kRemove, 0, 2}, {kAdd, 0, 0}}},
        {"removals in the back half move the back part",
         {{kRemove, 6, 1}, {kRemove, 4, 2}, {kRemove, 4, 1}, {kAdd, 0, 0}}},
        {"removal of the middle of an even count",
         {{kRemove, 4, 0}, {kRemove, 3, 2}, {kRemove, 2, 2}}},
        {"inserts into the room before",
         {{kRemove, 0, 3},
          {kInsert, 0, 0},
          {kInsert, 1, 0},
          {kInsert, 0, 0},
          {kInsert, 1, 0},
          {kInsert, 0, 0},
          {kInsert, 0, 0}}},
        {"inserts at the end and in the back half with room before",
         {{kRemove, 0, 2}, {kInsert, 6, 0}, {kInsert, 4, 0}, {kInsert, 8, 0}, {kInsert, 3, 0}}},
        {"adds past the buffer close up the room before, then grow it",
         {{kRemove, 0, 4},
          {kAdd, 0, 0},
          {kAdd, 0, 0},
          {kAdd, 0, 0},
          {kAdd, 0, 0},
          {kAdd, 0, 0},
          {kAdd, 0, 0},
          {kAdd, 0, 0},
          {kAdd, 0, 0},
          {kAdd, 0, 0},
          {kAdd, 0, 0},
          {kRemove, 0, 1}}},
        {"a small room before is kept when the buffer grows",
         {{kRemove, 0, 1}, {kAdd, 0, 0}, {kAdd, 0, 0}, {kAdd, 0, 0}, {kRemove, 0, 1}}},
        {"SetAtGrow inside and past the end with room before",
         {{kRemove, 0, 5},
          {kSetAtGrow, 6, 0},
          {kSetAtGrow, 2, 0},
          {kSetAtGrow, 0, 0},
          {kSetAtGrow, 30, 0}}},
        {"SetSize shrinks and grows with room before",
         {{kRemove, 0, 2}, {kSetSize, 0, 3}, {kSetSize, 0, 9}, {kSetSize, 0, -1}, {kAdd, 0, 0}}},
        {"remove all, then adds and front removals",
         {{kRemove, 0, 2},
          {kRemoveAll, 0, 0},
          {kAdd, 0, 0},
          {kAdd, 0, 0},
          {kRemove, 0, 1},
          {kInsert, 0, 0}}},
        {"the whole range at once", {{kRemove, 0, 8}, {kInsert, 0, 0}}},
        {"out of range is refused and changes nothing",
         {{kRemove, 0, 1},
          {kRemove, -1, 1},
          {kRemove, 7, 1},
          {kRemove, 3, 5},
          {kRemove, 0, -1},
          {kInsert, 8, 0},
          {kInsert, -1, 0},
          {kSetAtGrow, -1, 0},
          {kRemove, 0, 0}}},
    };
    return cases;
}

template <typename Array, typename T>
void RunCases(const std::function<Array*()>& make) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.pszName);
        std::unique_ptr<Array> pArray(make());
        std::vector<T> m;
        int nNext = 0;
        for (int i = 0; i < 8; ++i) Apply(*pArray, m, Step{kAdd, 0, 0}, nNext);
        for (size_t k = 0; k < c.steps.size(); ++k) {
            ASSERT_NO_FATAL_FAILURE(Apply(*pArray, m, c.steps[k], nNext)) << "step " << k;
            ASSERT_NO_FATAL_FAILURE(ExpectSame(*pArray, m)) << "step " << k;
        }
    }
}

// Room for eight strings lent to a list, as a loaded node's attribute list has.
struct LentStrings {
    void LendTo(CStringArray& a) {
        vorn::CArrayAccess::Lend(a, reinterpret_cast<CString*>(room), 8);
    }
    alignas(CString) char room[8 * sizeof(CString)];
};

}  // namespace

TEST(PlatformArray, StepsAroundTheRoomBeforeTheElements) {
    {
        SCOPED_TRACE("strings");
        RunCases<CStringArray, CString>([] { return new CStringArray; });
    }
    {
        SCOPED_TRACE("pointers");
        RunCases<CPtrArray, void*>([] { return new CPtrArray; });
    }
    {
        SCOPED_TRACE("strings in lent room");
        LentStrings room;
        RunCases<CStringArray, CString>([&room] {
            CStringArray* p = new CStringArray;
            room.LendTo(*p);
            return p;
        });
    }
}

// Random steps weighted to the front and the back, as a queue and a stack use an array.
TEST(PlatformArray, RandomStepsAgreeWithAVector) {
    std::mt19937 rng(7);
    CStringArray a;
    CPtrArray p;
    std::vector<CString> ma;
    std::vector<void*> mp;
    int nNextA = 0, nNextP = 0;
    for (int k = 0; k < 20000; ++k) {
        const int nSize = static_cast<int>(ma.size());
        const unsigned int r = rng() % 100;
        Step s{kAdd, 0, 0};
        if (r < 35) {
            s = Step{kAdd, 0, 0};
        } else if (r < 60) {
            s = Step{kRemove, 0, nSize ? 1 + static_cast<int>(rng() % 2) : 0};
            if (s.n > nSize) s.n = nSize;
        } else if (r < 70) {
            s = Step{kRemove, nSize ? static_cast<int>(rng() % nSize) : 0, nSize ? 1 : 0};
        } else if (r < 80) {
            s = Step{kInsert, static_cast<int>(rng() % (nSize + 1)), 0};
        } else if (r < 90) {
            s = Step{kSetAtGrow, static_cast<int>(rng() % (nSize + 3)), 0};
        } else if (r < 99) {
            s = Step{kRemove, nSize ? nSize - 1 : 0, nSize ? 1 : 0};
        } else {
            s = Step{kSetSize, 0, static_cast<int>(rng() % (nSize + 4))};
        }
        ASSERT_NO_FATAL_FAILURE(Apply(a, ma, s, nNextA)) << k;
        ASSERT_NO_FATAL_FAILURE(Apply(p, mp, s, nNextP)) << k;
        if (k % 50 == 0) {
            ASSERT_NO_FATAL_FAILURE(ExpectSame(a, ma)) << k;
            ASSERT_NO_FATAL_FAILURE(ExpectSame(p, mp)) << k;
        }
    }
    ExpectSame(a, ma);
    ExpectSame(p, mp);
}

// An argument that is an element of the array holds while the array grows or moves.
TEST(PlatformArray, ArgumentThatIsAnElement) {
    CStringArray a;
    std::vector<CString> m;
    for (int i = 0; i < 8; ++i) {
        m.push_back(MakeValue(static_cast<CString*>(nullptr), i));
        a.Add(m.back());
    }
    a.RemoveAt(0, 2);  // room before, and the buffer full behind
    m.erase(m.begin(), m.begin() + 2);
    a.Add(a[0]);
    m.push_back(m[0]);
    a.InsertAt(0, a[a.GetUpperBound()]);
    m.insert(m.begin(), m.back());
    a.InsertAt(a.GetSize(), a[1]);
    m.push_back(m[1]);
    a.SetAtGrow(a.GetSize() + 20, a[2]);
    m.resize(m.size() + 21);
    m.back() = m[2];
    a.Add(std::move(a[3]));
    m.push_back(m[3]);
    m[3] = CString();
    EXPECT_TRUE(a[3].IsEmpty() || a[3] == m.back());  // a moved-from string
    a[3] = m[3];
    ExpectSame(a, m);
}

// Copies hold the elements alone, from the first; a copy of a list in lent room lives on the
// heap; moves and swaps exchange the elements, a list in lent room keeping it.
TEST(PlatformArray, CopiesMovesAndSwapsAfterFrontRemovals) {
    LentStrings room;
    CStringArray inArena;
    room.LendTo(inArena);
    CStringArray onHeap;
    for (int i = 0; i < 8; ++i) {
        inArena.Add(MakeValue(static_cast<CString*>(nullptr), i));
        onHeap.Add(MakeValue(static_cast<CString*>(nullptr), 100 + i));
    }
    inArena.RemoveAt(0, 3);
    onHeap.RemoveAt(0, 5);
    std::vector<CString> mArena(inArena.begin(), inArena.end());
    std::vector<CString> mHeap(onHeap.begin(), onHeap.end());

    CStringArray copy(inArena);
    EXPECT_FALSE(vorn::CArrayAccess::IsLent(copy));
    ExpectSame(copy, mArena);
    copy = onHeap;
    ExpectSame(copy, mHeap);

    inArena.Swap(onHeap);  // a lent buffer: the elements move
    EXPECT_TRUE(vorn::CArrayAccess::IsLent(inArena));
    EXPECT_EQ(reinterpret_cast<CString*>(room.room), inArena.GetData());
    EXPECT_FALSE(vorn::CArrayAccess::IsLent(onHeap));
    ExpectSame(inArena, mHeap);
    ExpectSame(onHeap, mArena);

    CStringArray other;
    other.Add("x");
    other.Swap(onHeap);  // equal allocators: the buffers change hands
    ExpectSame(other, mArena);
    ExpectSame(onHeap, std::vector<CString>{CString("x")});

    CStringArray moved(std::move(other));
    ExpectSame(moved, mArena);
    ExpectSame(other, std::vector<CString>{});
    inArena = std::move(moved);
    EXPECT_TRUE(vorn::CArrayAccess::IsLent(inArena));
    EXPECT_EQ(reinterpret_cast<CString*>(room.room), inArena.GetData());
    ExpectSame(inArena, mArena);
    EXPECT_TRUE(moved.IsEmpty());
    other = std::move(inArena);
    ExpectSame(other, mArena);
}

// A list in lent room that is moved from or grows leaves the room alone: the sanitizer build
// and the heap check that no lent buffer is freed; the room is written over once the list is
// gone, and what the list held stays.
TEST(PlatformArray, ListsInLentRoomNeverFreeIt) {
    LentStrings room, otherRoom;
    std::vector<CString> m;
    {
        auto* pList = new CStringArray;
        room.LendTo(*pList);
        for (int i = 0; i < 5; ++i) {
            m.push_back(MakeValue(static_cast<CString*>(nullptr), i));
            pList->Add(m.back());
        }
        CStringArray moved(std::move(*pList));  // the buffer goes with the list
        EXPECT_TRUE(vorn::CArrayAccess::IsLent(moved));
        EXPECT_FALSE(vorn::CArrayAccess::IsLent(*pList));
        EXPECT_EQ(reinterpret_cast<CString*>(room.room), moved.GetData());
        ExpectSame(moved, m);
        delete pList;
        CStringArray grown;
        otherRoom.LendTo(grown);
        for (int i = 0; i < 20; ++i) {
            grown.Add(MakeValue(static_cast<CString*>(nullptr), 100 + i));
            if (i == 7) {
                EXPECT_TRUE(vorn::CArrayAccess::IsLent(grown));
            }
        }
        EXPECT_FALSE(vorn::CArrayAccess::IsLent(grown));
        EXPECT_EQ(20, grown.GetSize());
        m = std::vector<CString>(grown.begin(), grown.end());
    }
    std::memset(room.room, 0x5A, sizeof(room.room));
    std::memset(otherRoom.room, 0x5A, sizeof(otherRoom.room));
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(MakeValue(static_cast<CString*>(nullptr), 100 + i), m[i]);
}
