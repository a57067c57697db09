// The "Share Feedback" button at the end of the effect's layout, which opens the feedback form in the
// default browser with the system, the host version and the plug-in version filled in. Stateless;
// main thread, in User Changed Param.
#pragma once

#include "framework/EcwElements.h"
#include "framework/effect/PFEffect.h"

namespace solidwatch::components {

class Feedback {
public:
    // The button "Share Feedback"; its click opens the form.
    static void layout(framework::EcwButton& button);
    // Opens the form's address; whether the system could is not looked at.
    static void onClick(framework::effect::PFEffect& effect);
};

} // namespace solidwatch::components
