/*
 * Runs one translation on the native platform and ends the process by its result.
 */
#include "app/translation_run.h"
#include "platform/native_platform.h"

int main(int argc, char** argv) {
  triplet::platform::NativePlatform platform;
  const triplet::app::RunEnd end = triplet::app::run_translation(platform, argc, argv);
  // Comes first, since end_process is given only the status, not that a break ended the run.
  if (end.by_break) platform.end_after_break(end.status);
  platform.end_process(end.status);
}
