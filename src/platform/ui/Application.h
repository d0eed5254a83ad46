#pragma once

namespace pim {

// The running application as a whole: bringing it to the front, hiding it
// and ending it. Main thread only.
class Application {
  public:
    virtual ~Application() = default;
    // Brings the application's active (else first visible) window to the
    // front and gives it the keyboard focus, whatever else is in front.
    virtual void activate() = 0;
    // Takes every titled window of the application off the screen (minimised).
    virtual void hide() = 0;
    // Ends the event loop; nothing needs saving first.
    virtual void terminate() = 0;

    // The Qt application of this process.
    static Application& shared();
};

}  // namespace pim
