#include "Playback/TrimController.h"

namespace frondel {

TrimController::TrimController(QObject *parent) : QObject(parent) {}

TrimController::~TrimController() = default;

} // namespace frondel
