/*
 * Builds the main window's content and wires its parts together. It creates the program table
 * first. Then come the command target, the command manager and the menu bar model, which are kept
 * for the whole process. Then the about, settings, MIDI and progress panels are added as hidden
 * children, each wired to the command target. Settings are read or defaulted before the window
 * takes its saved size, and the MIDI ports are opened and identity requests sent before the table
 * is initialized. The destructor saves settings, unhooks the panels from the command target and
 * deletes them. Up and down keys go to the table, and dropped library files become new table rows.
 */
#include "KSPLLibComponent.h"
#include "ActionManager.h"
#include "CAboutDialogComponent.h"
#include "CConfigDialogComponent.h"
#include "CDialogUtil.h"
#include "CMidiSetupComponent.h"
#include "CProgNameTable.h"
#include "CProgressDialogComponent.h"
#include "KsqxTexts.h"
#include "MenuBarManager.h"
#if KSQX_TARGET_MAC
#include "MacEventLayer.h"
#endif


namespace
{
// The command target, the command manager and the menu bar model live until
// the process ends (the macOS main menu goes on using them after this
// component is gone). They are recorded here so that they stay reachable.
void keepUntilProcessEnds(const void* object)
{
    // Made on the first call and never deleted, so every pointer pushed here stays reachable until
    // the process ends.
    static auto* kept = new std::vector<const void*>();
    kept->push_back(object);
}
} // namespace

KSPLLibComponent::KSPLLibComponent()
    : m_pCommandManager(nullptr), m_pActionManager(nullptr), m_pMenuBarManager(nullptr),
      m_pMidiSetupComponent(nullptr), m_pConfigDialogComponent(nullptr), m_pAboutDialogComponent(nullptr),
      m_pProgressDialogComponent(nullptr), m_pProgNameTable(nullptr)
{
    // The table exists before anything is wired to it, and 800 by 600 holds only until the saved
    // window size is applied below.
    m_pProgNameTable = new CProgNameTable();
    addAndMakeVisible(m_pProgNameTable);
    m_pProgNameTable->setName("UserProgTable");
    setSize(800, 600);

    CDialogUtil::showMessageBox(juce::MessageBoxIconType::NoIcon, kApplicationName, kApplicationVersion, "  OK  ");

    m_pActionManager = new ActionManager();
    m_pCommandManager = new juce::ApplicationCommandManager();
    m_pMenuBarManager = new MenuBarManager(m_pCommandManager);
    keepUntilProcessEnds(m_pActionManager);
    keepUntilProcessEnds(m_pCommandManager);
    keepUntilProcessEnds(m_pMenuBarManager);
    // The command manager asks the action manager for its commands, so the target must exist
    // before the menu bar model starts watching the manager.
    m_pCommandManager->registerAllCommandsForTarget(m_pActionManager);
    m_pMenuBarManager->setApplicationCommandManagerToWatch(m_pCommandManager);
#if KSQX_TARGET_MAC
    MacPlatform::setMacMainMenu(m_pMenuBarManager);
#endif
    m_pActionManager->setProgNameTable(m_pProgNameTable);
    m_pActionManager->setMenuEnable(true);

    m_pAboutDialogComponent = new CAboutDialogComponent();
    addChildComponent(m_pAboutDialogComponent);
    m_pActionManager->setAboutDialogComponent(m_pAboutDialogComponent);

    m_pConfigDialogComponent = new CConfigDialogComponent();
    addChildComponent(m_pConfigDialogComponent);
    m_pActionManager->setConfigDialogComponent(m_pConfigDialogComponent);
    m_pProgNameTable->setConfigDialogComponent(m_pConfigDialogComponent);
    m_pConfigDialogComponent->setProgNameTable(m_pProgNameTable);

    // Needs the settings panel created above, and must run before the next line reads the saved
    // window width and height from it.
    readOrCreateSettingsFile();
    setSize(m_pConfigDialogComponent->m_iWindowWidth, m_pConfigDialogComponent->m_iWindowHeight);

    m_pMidiSetupComponent = new CMidiSetupComponent();
    addChildComponent(m_pMidiSetupComponent);
    m_pActionManager->setMidiSetupComponent(m_pMidiSetupComponent);
    m_pMidiSetupComponent->m_pActionManager = m_pActionManager;

    m_pProgressDialogComponent = new CProgressDialogComponent();
    addChildComponent(m_pProgressDialogComponent);
    m_pActionManager->setProgressDialogComponent(m_pProgressDialogComponent);

    // The port is opened first so that the identity requests below have somewhere to go.
    m_pMidiSetupComponent->openMIDIPort();

    // The pauses dispatch messages, so that an identity reply is taken in them
    // (see CMidiSetupComponent.h) before start-up's reception asks for it.
    m_pMidiSetupComponent->sendDevInqRequest();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
    m_pMidiSetupComponent->sendDevInqRequest();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(200);

    // The table is initialized only after both pauses, and is given the MIDI panel only after
    // initialize returns.
    m_pProgNameTable->initialize();
    m_pProgNameTable->setMidiSetupComponent(m_pMidiSetupComponent);
}

void KSPLLibComponent::readOrCreateSettingsFile()
{
    auto* config = m_pConfigDialogComponent;
    // No data folder from the system gives no file: the defaults hold.
    const juce::File file = CConfigDialogComponent::getSettingsFile();
    // A default-constructed File means the system gave no data folder, so neither reading nor
    // writing is tried.
    if (file != juce::File() && file.exists())
    {
        // A file of another length is left as it is; shut-down rewrites it.
        if (!CConfigDialogComponent::readSettingsFile(file, config->m_ucConfigData))
            config->initConfigParam();
    }
    else
    {
        // With no file yet, the defaults are written out, and the working directory moves to the
        // settings folder only if that write succeeded.
        config->initConfigParam();
        if (file != juce::File() && CConfigDialogComponent::writeSettingsFile(file, config->m_ucConfigData))
            CConfigDialogComponent::getSettingsFile().getParentDirectory().setAsCurrentWorkingDirectory();
    }
    // Runs on every path, after the config bytes have been filled from the file or from the
    // defaults.
    config->getConfigParam();
}

KSPLLibComponent::~KSPLLibComponent()
{
    // Settings are written while the settings panel still exists, before any part is deleted.
    if (m_pConfigDialogComponent != nullptr)
        m_pConfigDialogComponent->writeConfigParam();

    // The command target outlives this component: it must not reach the
    // parts deleted here, e.g. from a reception's hand-over timer.
    if (m_pActionManager != nullptr)
    {
        m_pActionManager->setProgNameTable(nullptr);
        m_pActionManager->setAboutDialogComponent(nullptr);
        m_pActionManager->setConfigDialogComponent(nullptr);
        m_pActionManager->setProgressDialogComponent(nullptr);
    }

    // Each pointer is nulled right after its delete, so keyPressed, resized and filesDropped see
    // null rather than a deleted table.
    delete m_pProgNameTable;
    m_pProgNameTable = nullptr;
    delete m_pAboutDialogComponent;
    m_pAboutDialogComponent = nullptr;
    // Deleting the link closes its ports and drops what arrived unhandled:
    // nothing reports to the command target or the progress panel afterwards.
    delete m_pMidiSetupComponent;
    m_pMidiSetupComponent = nullptr;
    // Cleared only after the MIDI panel is gone, because deleting it is what stops its reports to
    // the command target.
    if (m_pActionManager != nullptr)
        m_pActionManager->setMidiSetupComponent(nullptr);
    delete m_pConfigDialogComponent;
    m_pConfigDialogComponent = nullptr;
    delete m_pProgressDialogComponent;
    m_pProgressDialogComponent = nullptr;
}

void KSPLLibComponent::mouseDrag(const juce::MouseEvent&) {}
void KSPLLibComponent::mouseUp(const juce::MouseEvent&) {}

void KSPLLibComponent::paint(juce::Graphics& g) { g.fillAll(juce::Colour(0x90909090)); }

bool KSPLLibComponent::keyPressed(const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    // Only up and down are consumed, and they return true even when the table is gone; every other
    // key returns false and goes on to the parents.
    if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey)
    {
        if (m_pProgNameTable != nullptr)
            m_pProgNameTable->keyPressed(key);
        return true;
    }
    return false;
}

void KSPLLibComponent::resized()
{
    if (m_pProgNameTable != nullptr)
        m_pProgNameTable->setBounds(0, 0, getWidth(), getHeight());
}

bool KSPLLibComponent::isInterestedInFileDrag(const juce::StringArray& files)
{
    // True as soon as any one file has the library extension and is not a folder, even if other
    // files in the drag do not.
    for (int i = files.size(); --i >= 0;)
        if (juce::File(files[i]).hasFileExtension(kLibraryExtension) && !juce::File(files[i]).isDirectory())
            return true;
    return false;
}

void KSPLLibComponent::filesDropped(const juce::StringArray& files, int, int)
{
    // Walks the list from last to first, so the first-listed file is opened last and its first row
    // ends up selected. Dropping A then B opens B, then A, and selects A's first row. Folders are
    // turned away inside openWithFile.
    for (int i = files.size(); --i >= 0;)
    {
        const juce::File file(files[i]);
        if (file.hasFileExtension(kLibraryExtension) && m_pProgNameTable != nullptr)
            m_pProgNameTable->openWithFile(juce::File(file), true);
    }
}

juce::ApplicationCommandTarget* KSPLLibComponent::getNextCommandTarget()
{
    // Commands go to the action manager, which outlives this component. The application is the
    // fallback only before the action manager is made.
    if (m_pActionManager != nullptr)
        return m_pActionManager;
    return juce::JUCEApplication::getInstance();
}

// This component offers no commands of its own, and perform reports every invocation as handled.
void KSPLLibComponent::getAllCommands(juce::Array<juce::CommandID>&) {}
void KSPLLibComponent::getCommandInfo(juce::CommandID, juce::ApplicationCommandInfo&) {}
bool KSPLLibComponent::perform(const juce::ApplicationCommandTarget::InvocationInfo&) { return true; }
