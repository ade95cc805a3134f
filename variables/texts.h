// Texts and method lists that many device variables share.
#pragma once

#include "variables/model.h"

namespace zeb::vars::text {

constexpr const char* kOff = "|en|OFF|de|AUS|fr|ARRET|it|INATTIVO";
constexpr const char* kOn = "|en|ON|de|EIN|fr|MARCHE|it|ATTIVO";
constexpr const char* kCancel = "|en|CANCEL|de|ABBRECHEN|fr|ANNULATION|it|ANNULLA";

// After an edit the kernel reminds the user to send the value first.
constexpr ActionList kUpdateNotice{ActionKind::PostEdit, {"give_update_notice"}};

}  // namespace zeb::vars::text
