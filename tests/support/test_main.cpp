/*
 * Sets the program locale, then starts GoogleTest and runs all tests.
 */
#include <gtest/gtest.h>

#include "app/program_locale.h"

int main(int argc, char** argv) {
  corvasta::set_program_locale();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
