/*
 * Declares the object that every menu and key command passes through. JUCE asks it for the command
 * list and for each command's info, then calls perform, which dispatches to the Open… panel
 * openers and the execute… methods. The table and the four panels are handed in through the
 * setters after construction and kept as plain pointers. A pointer left null makes its opener do
 * nothing. The device link reports back through updateProgress and setReqID_RxFinish, and the
 * Timer base is private, so only the class itself sees timerCallback.
 */
#pragma once
#include "KsqxJuce.h"

class CProgNameTable;
class CMidiSetupComponent;
class CConfigDialogComponent;
class CAboutDialogComponent;
class CProgressDialogComponent;

// The program's one command target: lists, describes and performs every
// command, opens the panels, relays transfer progress and hands a finished
// reception over to the table on the message thread.
class ActionManager : public juce::ApplicationCommandTarget, private juce::Timer
{
public:
    // IDs come in one block per menu: File from 256, Edit from 512, Option from 1024. The tests
    // treat any other ID, such as 262, 517 or 1027, as unknown and leave it to the next target.
    enum CommandIDs
    {
        kCmdFileOpen = 256,
        kCmdFileSave = 257,
        kCmdFileClose = 258,
        kCmdTransmit = 259,
        kCmdReceive = 260,
        kCmdQuit = 261, // the Windows program only
        kCmdCut = 512,
        kCmdClear = 513,
        kCmdCopy = 514,
        kCmdPaste = 515,
        kCmdInsert = 516,
        kCmdMidiSetup = 1024,
        kCmdSettings = 1025,
        kCmdAbout = 1026
    };

    ActionManager();
    ~ActionManager() override;

    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands(juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo(juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    bool perform(const juce::ApplicationCommandTarget::InvocationInfo& info) override;

    void setProgNameTable(CProgNameTable* p) { m_pProgNameTable = p; }
    void setMidiSetupComponent(CMidiSetupComponent* p) { m_pMidiSetupComponent = p; }
    void setConfigDialogComponent(CConfigDialogComponent* p) { m_pConfigDialogComponent = p; }
    void setAboutDialogComponent(CAboutDialogComponent* p) { m_pAboutDialogComponent = p; }
    void setProgressDialogComponent(CProgressDialogComponent* p) { m_pProgressDialogComponent = p; }
    // Until this is set true, the Edit commands report enabled without asking the table, even when
    // a table has been set.
    void setMenuEnable(bool enable) { m_bMenuEnable = enable; }

    void OpenMidiSetupDialog();
    void OpenConfigDialog();
    void OpenAboutDialog();
    void OpenProgressDialog();

    // The device link's reports, on the message thread (see CMidiSetupComponent.h).
    void updateProgress(int percent);
    void setReqID_RxFinish();

    void executePaste();
    void executeRxProg();
    void executeTxProg();
    void executeFileOpen();
    void executeFileSave();

    CProgNameTable* m_pProgNameTable;
    CMidiSetupComponent* m_pMidiSetupComponent;
    CConfigDialogComponent* m_pConfigDialogComponent;
    CAboutDialogComponent* m_pAboutDialogComponent;
    CProgressDialogComponent* m_pProgressDialogComponent;
    bool m_bMenuEnable;
    int m_iReqID;

private:
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE(ActionManager)
};
