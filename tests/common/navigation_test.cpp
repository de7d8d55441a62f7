/*
 * Exercises how the program-name table turns keys and mouse clicks into a new selection and a
 * current-program message on the device link. The fixture fills the table with user programs and
 * wires it to a MIDI panel whose output LinkStandIn records in sent. Each check calls forgetSend
 * first, so only the message caused by the action under test is seen. rowSent then checks that
 * message against the table's current-dump buffer and maps its decoded parameters back to the row
 * they came from.
 */
#include "CMidiSetupComponent.h"
#include "CProgNameTable.h"
#include "LinkStandIn.h"
#include "ProgTestSupport.h"
#include <gtest/gtest.h>

namespace
{
// Filler written over the current-dump buffer, so a buffer that no action touched stays
// recognisable.
constexpr unsigned char kUnsent = 0xEE;

struct NavFixture : ::testing::Test
{
    std::vector<std::vector<juce::uint8>> sent; // what the device link puts on its output
    LinkStandIn standIn{sent};
    CMidiSetupComponent midi;
    CProgNameTable table;

    void SetUp() override
    {
        midi.openMIDIPort();
        table.setSize(800, 600);
        table.initialize();
        // The block is copied into the read buffer first so that UpdateUserProg has it to build
        // the user rows from.
        const auto block = progBlock(4);
        std::copy(block.begin(), block.end(), table.m_ucReadProgData);
        table.UpdateUserProg();
        table.setMidiSetupComponent(&midi);
    }
    void forgetSend()
    {
        // Both the buffer and the record are reset, so a match in rowSent cannot come from an
        // earlier action.
        std::memset(table.m_ucCurDumpData, kUnsent, sizeof(table.m_ucCurDumpData));
        sent.clear();
    }
    // The row whose program was sent; -1 when nothing was sent.
    int rowSent()
    {
        if (sent.empty())
            return -1;
        EXPECT_EQ(sent.size(), 1u);
        // The 45 bytes that reach the output are the table's current-program message.
        EXPECT_EQ(sent[0].size(), (size_t) kCurProgDumpSize);
        EXPECT_EQ(0, std::memcmp(sent[0].data(), table.m_ucCurDumpData, kCurProgDumpSize));
        const unsigned char head[7] = {0xF0, 0x42, 0x30, 0x00, 0x01, 0x10, 0x40};
        EXPECT_EQ(0, std::memcmp(table.m_ucCurDumpData, head, 7));
        EXPECT_EQ(table.m_ucCurDumpData[44], 0xF7);
        int values[kProgParamCount];
        // Decoding starts after the seven-byte head, and the loop returns the first row whose
        // values all equal the decoded ones; two rows with identical programs would report the
        // lower index.
        CProgParamColumn::decodePackedData(table.m_ucCurDumpData + 7, values);
        for (int r = 0; r < table.getNumRows(); ++r)
            if (std::equal(values, values + kProgParamCount, rowValues(table, r).begin()))
                return r;
        // A well-formed message that matches no row gives -2, kept apart from the -1 of nothing
        // sent.
        return -2;
    }
};

// A single undragged click at (5, 5) inside c, with c as both event and originating component.
juce::MouseEvent clickOn(juce::Component& c)
{
    auto src = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(src, {5.0f, 5.0f}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, {5.0f, 5.0f}, now, 1,
                            false);
}
} // namespace

TEST_F(NavFixture, KeysMoveTheSelectionAndSendTheRowReached)
{
    using K = juce::KeyPress;
    // One key press: the selection and anchor before it, the key and Shift, then the expected
    // selection, the anchor as getLastRowSelected reports it, and the row whose program is sent.
    struct Case
    {
        std::vector<int> sel;
        int anchor;
        int key;
        bool shift;
        std::vector<int> selAfter;
        int anchorAfter;
        int sent;
    };
    // Worked numbers: Page Up from 99 lands on 50 but from 98 on 48, Page Down from 10 lands on
    // 60, and both stop at rows 0 and 99. With no selection, the arrows and Page Up go to row 0
    // and Page Down to 49, while Return selects nothing yet sends row 0. The sent row need not be
    // the anchor: {3, 9, 10} with anchor 9 and Shift+Down ends with anchor 3 but sends row 10.
    const Case cases[] = {
        {{99}, 99, K::pageUpKey, false, {50}, 50, 50},   // 49 rows up from the last row
        {{98}, 98, K::pageUpKey, false, {48}, 48, 48},
        {{30}, 30, K::pageUpKey, false, {0}, 0, 0},
        {{60}, 60, K::pageDownKey, false, {99}, 99, 99},
        {{99}, 99, K::pageDownKey, false, {99}, 99, 99},
        {{10}, 10, K::pageDownKey, false, {60}, 60, 60},
        {{0}, 0, K::upKey, false, {0}, 0, 0},
        {{99}, 99, K::downKey, false, {99}, 99, 99},
        {{10, 11, 12}, 11, K::downKey, false, {12}, 12, 12},
        {{10, 11, 12}, 11, K::upKey, false, {10}, 10, 10},
        {{}, -1, K::downKey, false, {0}, 0, 0},
        {{}, -1, K::upKey, false, {0}, 0, 0},
        {{}, -1, K::pageDownKey, false, {49}, 49, 49},
        {{}, -1, K::pageUpKey, false, {0}, 0, 0},
        {{}, -1, K::returnKey, false, {}, -1, 0},
        {{40, 41}, 40, K::returnKey, false, {40, 41}, 40, 40},
        {{99}, 99, K::downKey, true, {99}, 99, 99},
        {{0}, 0, K::upKey, true, {0}, 0, 0},
        {{10}, 10, K::downKey, true, {10, 11}, 11, 11},
        {{10}, 10, K::upKey, true, {9, 10}, 9, 9},
        {{10, 11, 12}, 12, K::upKey, true, {10, 11}, 11, 11},
        {{9, 10}, 9, K::downKey, true, {10}, 10, 10},
        {{3, 9, 10}, 9, K::downKey, true, {3, 10}, 3, 10},
        {{3, 10}, 3, K::downKey, true, {3, 4, 10}, 4, 4},
        {{3, 10, 11, 12}, 12, K::upKey, true, {3, 4, 5, 6, 7, 8, 9, 10, 11}, 11, 11},
        {{}, -1, K::downKey, true, {0}, 0, 0},
        {{60}, 60, K::pageDownKey, true, {99}, 99, 99},
        {{99}, 99, K::pageUpKey, true, {50}, 50, 50},
        {{40, 41}, 40, K::returnKey, true, {40, 41}, 40, 40},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "key " << c.key << (c.shift ? " shift" : "") << " anchor " << c.anchor);
        // The selection is set before forgetSend, so any message that setting it produces is
        // discarded.
        setSelection(table, c.sel, c.anchor);
        forgetSend();
        const juce::ModifierKeys mods(c.shift ? juce::ModifierKeys::shiftModifier : 0);
        EXPECT_TRUE(table.keyPressed(K(c.key, mods, 0)));
        EXPECT_EQ(selectedRows(table), c.selAfter);
        EXPECT_EQ(table.getLastRowSelected(), c.anchorAfter);
        EXPECT_EQ(rowSent(), c.sent);
    }
}

TEST_F(NavFixture, OtherKeysAreNotUsedAndSendNothing)
{
    using K = juce::KeyPress;
    for (const K& key : {K(K::homeKey), K(K::endKey), K(K::deleteKey), K('a'), K(K::spaceKey),
                         K(K::leftKey), K(K::downKey, juce::ModifierKeys::commandModifier, 0)})
    {
        setSelection(table, {20}, 20);
        forgetSend();
        // Cmd+Down is the only entry with the Down key code, so it alone is expected to be
        // consumed.
        const bool isDown = key.getKeyCode() == K::downKey;
        EXPECT_EQ(table.keyPressed(key), isDown) << key.getTextDescription();
        if (!isDown)
        {
            // Only the key code counts: the command modifier does not stop Down.
            EXPECT_EQ(selectedRows(table), std::vector<int>{20});
            EXPECT_EQ(rowSent(), -1);
        }
        else
            EXPECT_EQ(rowSent(), 21);
    }
}

TEST_F(NavFixture, ClickSendsTheRowLibraryRowsAlike)
{
    auto block = progBlock(8);
    // Library programs from a second block are appended after the user rows, each taken 9 bytes
    // into its kProgDumpSize-byte dump. The clicked rows reach into that library part, so both
    // kinds of row must send the program at the clicked index.
    for (int k = 0; k < kUserProgCount; ++k)
        table.Add(block.data() + k * kProgDumpSize + 9);
    for (int row : {0, 57, 150, 199})
    {
        forgetSend();
        table.cellClicked(row, 3, clickOn(table));
        EXPECT_EQ(rowSent(), row);
    }
    forgetSend();
    table.cellClicked(200, 3, clickOn(table)); // past the last row
    EXPECT_EQ(rowSent(), -1);
}

TEST(Navigation, WithoutRowsOrWithoutMidiPanelNothingIsSentOrRead)
{
    using K = juce::KeyPress;
    std::vector<std::vector<juce::uint8>> sent;
    LinkStandIn standIn(sent);
    CMidiSetupComponent midi;
    midi.openMIDIPort();
    // A table with no rows: every navigation key is refused, and neither the dump buffer, the
    // selection nor the link output changes.
    CProgNameTable empty;
    empty.setMidiSetupComponent(&midi);
    std::memset(empty.m_ucCurDumpData, kUnsent, sizeof(empty.m_ucCurDumpData));
    for (int code : {K::downKey, K::upKey, K::pageDownKey, K::pageUpKey, K::returnKey})
        EXPECT_FALSE(empty.keyPressed(K(code)));
    EXPECT_EQ(empty.m_ucCurDumpData[0], kUnsent);
    EXPECT_EQ(empty.getNumSelectedRows(), 0);
    EXPECT_TRUE(sent.empty());

    // No MIDI panel is set: Down is still consumed and the anchor ends on row 1. The click on row
    // 5 has no expectation beyond returning.
    CProgNameTable unwired;
    unwired.initialize();
    EXPECT_TRUE(unwired.keyPressed(K(K::downKey)));
    EXPECT_EQ(unwired.getLastRowSelected(), 1); // the selection moves all the same
    unwired.cellClicked(5, 1, clickOn(unwired));
}

TEST_F(NavFixture, DragGoesToTheParentAndPressOrReleaseDoNothing)
{
    // Counts the drags that reach it, showing that the table passes mouseDrag on to its parent.
    struct Parent : juce::Component
    {
        int drags = 0;
        void mouseDrag(const juce::MouseEvent&) override { ++drags; }
    } parent;
    parent.addAndMakeVisible(table);
    setSelection(table, {30}, 30);
    forgetSend();
    const auto e = clickOn(table);
    table.mouseDown(e);
    table.mouseDrag(e);
    table.mouseUp(e);
    EXPECT_EQ(parent.drags, 1);
    EXPECT_EQ(selectedRows(table), std::vector<int>{30});
    EXPECT_EQ(rowSent(), -1);
    // Detaches the fixture-owned table before the local parent goes out of scope.
    parent.removeChildComponent(&table);
}
