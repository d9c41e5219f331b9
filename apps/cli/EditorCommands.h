// edit and edit-template: their options, shared by `vuzazuz` and the window program.
//
// `vuzazuz` parses these commands itself (so that their help and usage errors cost no windowing
// library) and then hands the command line over to the window program, which loads Qt and opens
// the window. Both add the commands with AddEditorCommands and differ in what runs them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "apps/cli/Session.h"

namespace vuzazuz::cli {

// --code-page NAME, else code-page of the profile, else the environment variable VUZAZUZ_CODE_PAGE,
// else code-page of [default] (see Session.h): the single-byte code page in
// which the window shows 8-bit text that is not UTF-8, and saves what is typed into it (default
// windows-1252).
struct CodePageOption {
    std::optional<std::string> name;
    void AddTo(CLI::App& command);
    // The name given, checked; none for the default. Raises CLI::ValidationError, naming the
    // option or the variable, for a name that is no single-byte code page.
    [[nodiscard]] std::optional<std::string> Resolve() const;
};

struct EditOptions {
    std::string file;
    KeyOption key;
    CodePageOption codePage;
};

struct EditTemplateOptions {
    DatabaseOption db;
    SettingsOptions settings;
    std::int32_t item = 0;
    std::string name;
    CodePageOption codePage;
};

struct EditorRunners {
    std::function<void(const EditOptions&)> edit;
    std::function<void(const EditTemplateOptions&)> editTemplate;
};

void AddEditorCommands(CLI::App& app, const EditorRunners& run);

// What both programs refuse before any window: no display, and (for edit) a file in a directory
// that is not there. Raises EInvalidOperation.
void CheckDisplay(const char* command);
void CheckEditedFile(const EditOptions& options);

// `vuzazuz`'s runners: hand the command over to the window program (never returns on success).
[[nodiscard]] EditorRunners WindowProgramRunners();

}  // namespace vuzazuz::cli
