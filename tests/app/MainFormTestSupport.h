#pragma once

// The main window read from its stored description, with the modules started as the program
// starts them, and no window.

#include "app/MainForm.h"
#include "app/Modules.h"
#include "tests/support/UserLocale.h"

#include "platform/rtl/Component.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace apptest {

class MainFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        StartModules();
        RegisterAppClasses();
        form.reset(TfrmMain::Create(nullptr));
    }
    void TearDown() override
    {
        form.reset();
        StopModules();
    }

    // The window's texts are the source texts whatever the runner's locale; a test of
    // another language sets its own.
    testsupport::ScopedUserLocale locale { "en_US.UTF-8" };
    rtl::TOwned<TfrmMain> form;
};

} // namespace apptest
