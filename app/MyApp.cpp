#include "app/MyApp.h"

#include <clocale>
#include <cstdlib>
#include <iostream>

#include "app/BatchRun.h"
#include "app/ProcessSignals.h"
#include "xml/SaveAll.h"

namespace Marvane {

namespace {

ApplicationFactory gApplicationFactory = nullptr;
ApplicationBase* gRunningApplication = nullptr;  // made by RunApplication

ApplicationBase* CreateApplicationBase() { return CreateApplication(); }

// Registers the application factory before main runs.
struct ApplicationFactoryRegistration {
  ApplicationFactoryRegistration() { SetApplicationFactory(&CreateApplicationBase); }
} gApplicationFactoryRegistration;

// Deletes the running application and every object the command line loaded
// or the runs made, so that the process ends with nothing left allocated.
void ReleaseEverything() {
  delete gRunningApplication;
  gRunningApplication = nullptr;
  DeleteAllObjects();
}

// Reached from the running application's OnInit, which it deletes: nothing
// touches the application after this call, which does not return.
[[noreturn]] void EndProcess(int exitCode) {
  ReleaseEverything();
  std::cout.flush();
  std::exit(exitCode);
}

GuiStartup gGuiStartup = nullptr;

} // namespace

void SetGuiStartup(GuiStartup startup) { gGuiStartup = startup; }

void SetApplicationFactory(ApplicationFactory factory) { gApplicationFactory = factory; }

int RunApplication(int argc, char** argv) {
  IgnoreFileSizeLimitSignal();
  if (gApplicationFactory == nullptr) {
    std::cout << "vesk: no application registered" << std::endl;
    return kExitFailure;
  }
  ApplicationBase* app = gRunningApplication = gApplicationFactory();
  app->mArgc = argc;
  app->mArgv = argv;
  int exitCode = kExitFailure;
  if (app->OnInit()) {
    exitCode = app->OnRun();
    app->OnExit();
  }
  ReleaseEverything();
  return exitCode;
}

MyApp* CreateApplication() { return new MyApp; }

StartupOutcome RunStartup(int argc, const char* const argv[], StartupSettings& settings) {
  // Numbers in files and on the console always use a point.
  std::setlocale(LC_NUMERIC, "C");
  settings = StartupSettings();
  const CommandLineResult commandLine = ReadCommandLine(argc, argv, settings);
  if (commandLine.mEndProcess) return {true, commandLine.mExitCode};

  if (!settings.mGuiMode && !settings.mFailedInputFiles.empty()) {
    std::cout << "Batch run failed: could not load input file " << settings.mFailedInputFiles.front() << std::endl;
    return {true, kExitFailure};
  }
  if (settings.mRandomize) {
    try {
      RandomizeOptimizationObjects();
    } catch (...) {
      const std::string message = ReportCaughtException(std::current_exception());
      std::cout << (settings.mGuiMode ? "Start-up failed: " : "Batch run failed: ") << message << std::endl;
      return {true, kExitFailure};
    }
  }
  if (!settings.mGuiMode) return {true, RunBatch(settings)};
  return {};
}

bool MyApp::OnInit() {
  const StartupOutcome outcome = RunStartup(mArgc, mArgv, mSettings);
  if (outcome.mEndProcess) EndProcess(outcome.mExitCode);
  if (gGuiStartup == nullptr) {
    std::cout << "This build of Vesk has no graphical interface: run it with --nogui" << std::endl;
    return false;
  }
  return true;
}

int MyApp::OnRun() { return gGuiStartup(mSettings, mArgc, mArgv); }

int MyApp::OnExit() { return ApplicationBase::OnExit(); }

} // namespace Marvane
