// The names of the messages the game's scripts exchange, fixed here once.
// A message is a method name: every script of a receiving object that has a
// method of that name gets it. Where the bus reaches classes whose receivers
// are named differently, the receiving class declares the bus name and
// forwards to its own operation.
public static class GameMessages
{
    // GestureInput to GameController, on its own object.
    public const string TouchBegan = "OnTouchBegan";
    public const string Swipe = "OnSwipe";
    public const string HoldRelease = "OnHoldRelease";
    public const string PullRelease = "OnPullRelease";
    public const string PullCancelled = "OnGrabCancelled";

    // Bus, from the launcher. The grab-cancelled name differs from the
    // controller's own receiver, so its broadcast never comes back to it.
    public const string GrabCancelled = "OnReturnToIdle";
    public const string ThrowStarted = "OnThrowStarted";
    public const string FlickLaunched = "OnFlickLaunched";

    // Direct, from the launcher to the projectile.
    public const string ProjectileVariant = "SetVariant";
    public const string ProjectileLaunched = "OnLaunched";
    public const string ProjectileReset = "ResetProjectile";

    // Bus, from the session.
    public const string Stage = "OnStage";
    public const string FinalFlick = "OnFinalFlick";
    public const string GameOver = "OnGameOver";

    // Direct, from the session to the scan display.
    public const string Hide = "HideHints";

    // Bus, from the marker visibility toggle.
    public const string TargetFound = "OnTargetFound";
    public const string TargetLost = "OnTargetLost";

    // Bus, from the projectile and the creature.
    public const string FlickHit = "OnFlickHit";
    public const string FlickMissed = "OnFlickMissed";
    public const string ComboHit = "OnComboHit";
    public const string FlickResolved = "OnFlickResolved";

    // Bus, from the screens. The heads-up display's restart sequence follows
    // the restart with the new-game message, which breaks the streak.
    public const string RestartGame = "OnRestartGame";
    public const string NewGame = "OnBreakStreak";
    public const string Pause = "OnPause";
    public const string Resume = "OnResume";
    public const string PlayPressed = "OnPlayPressed";
    public const string OverlayShown = "OnOverlayShown";
}
