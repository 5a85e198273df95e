#include "app/translation_run.h"
#include "platform/posix_platform.h"

int main(int argc, char** argv) {
  triplet::PosixPlatform platform;
  triplet::app::run_translation(platform, argc, argv);
}
