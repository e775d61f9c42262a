/*
 * Hands the command-line arguments, minus the program name, to the engine.
 */
#include <iostream>
#include <string>
#include <vector>

#include "engine/command_line.h"

int main(int argc, char** argv)
{
    return engine::runEngine(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
