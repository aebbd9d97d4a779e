// TXPManifest: a component of the window that does nothing.
//
// On this platform the controls always take the desktop's widget style
// without being asked, so the component has no behaviour and no state; it
// stands in the window so that the window holds the same components wherever
// it is built.
#pragma once

class TXPManifest {};
