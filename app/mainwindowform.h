#pragma once

#include "ui_configpageform.h"
#include "ui_curvepageform.h"
#include "ui_mainwindow.h"
#include "ui_positionpageform.h"

// The window's form: the shell (window, tabs with the serial page, menus, status bar) and one
// form for each page behind the first. A page's form is set up on its tab's page widget when
// the page is first needed; until then its pointers are null and the page is empty, so the
// first show neither builds nor measures it. Make it with `new MainWindowForm()` (pointers null).
struct MainWindowForm : Ui::MainWindow, Ui::PositionPageForm, Ui::ConfigPageForm, Ui::CurvePageForm
{
    void setupShell(QMainWindow *window) { Ui::MainWindow::setupUi(window); }
    bool pagesSetUp() const { return verticalLayoutPage2 != nullptr; }
    // The pages behind the first, on the shell's page widgets.
    void setupPages()
    {
        if (pagesSetUp())
            return;
        Ui::PositionPageForm::setupUi(page2);
        Ui::ConfigPageForm::setupUi(page3);
        Ui::CurvePageForm::setupUi(page4);
    }
    // The whole form at once, as one generated form would build it.
    void setupUi(QMainWindow *window)
    {
        setupShell(window);
        setupPages();
    }
};
