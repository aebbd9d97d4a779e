// TXPManifest: asks for the desktop's current look for the standard controls.
//
// On this platform the controls always take the desktop's widget style, so
// the component has nothing to do; it stands in the window so that the window
// holds the same components wherever it is built.
#pragma once

class TXPManifest {};
