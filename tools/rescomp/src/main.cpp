// The entry point of each plug-in's resource compiler; the plug-in's
// declaration sources provide PluginResourceDeclarations().
#include <rescomp/Compiler.h>
#include <rescomp/Declarations.h>

#include <filesystem>
#include <iostream>

int main(int argc, char** argv)
{
    const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const std::string program = argc > 0 ? std::filesystem::path(argv[0]).filename().string() : "rescomp";
    return rescomp::Run(program, args, PluginResourceDeclarations, std::cout, std::cerr);
}
