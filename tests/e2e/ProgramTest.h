#pragma once
// A test of the real program: a copy of it in a fresh folder, beside an empty data folder, the one
// the copy works on.
#include "Child.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace xuma::testing {

class ProgramTest : public ::testing::Test {
protected:
    ProgramTest() : program(temp.path() + "xuma"), folder(temp.path() + "data/")
    {
        std::filesystem::copy_file(XUMA_BINARY, program);
        std::filesystem::create_directory(folder);
    }

    TempFolder temp;
    std::string program;  // the copy
    std::string folder;   // its data folder, ending in '/'
};

}  // namespace xuma::testing
