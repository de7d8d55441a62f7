/*
 * Declares the main window's content. It is a component, a drop target for files and a command
 * target that passes commands on to the action manager. It holds raw pointers to the command
 * manager, the action manager, the menu bar model, the table and the four panels. The accessors
 * hand these pointers out to the program's other parts. The private helper fills the settings
 * panel from the settings file during construction.
 */
#pragma once
#include "KsqxJuce.h"

class CProgNameTable;
class CMidiSetupComponent;
class CConfigDialogComponent;
class CAboutDialogComponent;
class CProgressDialogComponent;
class ActionManager;
class MenuBarManager;

// The main window's content: builds and wires every part of the program,
// owns the table and the panels, and takes dropped library files.
class KSPLLibComponent : public juce::Component,
                         public juce::FileDragAndDropTarget,
                         public juce::ApplicationCommandTarget
{
public:
    KSPLLibComponent();
    ~KSPLLibComponent() override;

    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void resized() override;
    void filesDropped(const juce::StringArray& files, int x, int y) override;
    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands(juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo(juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    bool perform(const juce::ApplicationCommandTarget::InvocationInfo& info) override;
    bool isInterestedInFileDrag(const juce::StringArray& files) override;

    // These return raw pointers. The table and panel pointers are nulled by the destructor, while
    // the command manager, action manager and menu bar model are not deleted here.
    juce::ApplicationCommandManager* getApplicationCommandManager() const { return m_pCommandManager; }
    ActionManager* getActionManager() const { return m_pActionManager; }
    MenuBarManager* getMenuBarManager() const { return m_pMenuBarManager; }
    CConfigDialogComponent* getConfigDialogComponent() const { return m_pConfigDialogComponent; }
    CProgNameTable* getProgNameTable() const { return m_pProgNameTable; }
    CMidiSetupComponent* getMidiSetupComponent() const { return m_pMidiSetupComponent; }
    CAboutDialogComponent* getAboutDialogComponent() const { return m_pAboutDialogComponent; }
    CProgressDialogComponent* getProgressDialogComponent() const { return m_pProgressDialogComponent; }

private:
    void readOrCreateSettingsFile();

    // The command manager, action manager and menu bar model are never deleted by this class. The
    // other five members are deleted in its destructor.
    juce::ApplicationCommandManager* m_pCommandManager;
    ActionManager* m_pActionManager;
    MenuBarManager* m_pMenuBarManager;
    CMidiSetupComponent* m_pMidiSetupComponent;
    CConfigDialogComponent* m_pConfigDialogComponent;
    CAboutDialogComponent* m_pAboutDialogComponent;
    CProgressDialogComponent* m_pProgressDialogComponent;
    CProgNameTable* m_pProgNameTable;

    JUCE_DECLARE_NON_COPYABLE(KSPLLibComponent)
};
