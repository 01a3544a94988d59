#pragma once
// Asking the panel to redisplay the shared player state after a bridge
// operation has refreshed it. Main thread only.

/**
 * Broadcasts kVMXRefreshPanelMessage on the session workspace's subject
 * (protocol IID_IVMXPrefs, no data); the panel observer hears it while the
 * panel is open. Sends nothing without the workspace's preferences record or
 * its subject.
 */
void VMXBroadcastPanelRefresh();
