#pragma once
#include "CConfigDialogComponent.h"
#include "CProgNameTable.h"
#include "DataFolderRedirect.h"
#include "TestSupport.h"

// The settings panel wired as the content component wires it: a hidden child
// beside the table whose columns it sets, with the data folder in a temporary
// folder of the test's own.
struct SettingsRig
{
    SettingsRig() : redirect(temp.get())
    {
        parent.setSize(1060, 722);
        parent.addAndMakeVisible(table);
        table.setBounds(0, 0, 1060, 722);
        parent.addChildComponent(panel);
        panel.setProgNameTable(&table);
    }

    TempFolder temp;
    ScopedDataFolder redirect;
    juce::Component parent;
    CProgNameTable table;
    CConfigDialogComponent panel;
};
