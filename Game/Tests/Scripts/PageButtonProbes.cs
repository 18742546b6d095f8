using System.Reflection;
using RarodEngine;

// The pages' buttons pressed as their GUI passes call them, on the play
// scene's sound manager.
public static class PageButtonProbe
{
    // The settings page's handler of that name on a page that never shows.
    public static void PressSettingsButton(string handler)
    {
        GameObject o = new GameObject("Settings");
        o.active = false;
        SettingsScreen page = (SettingsScreen)o.AddComponentOfType(typeof(SettingsScreen));
        page.sound = (SoundManager)Object.FindFirstObjectOfType(typeof(SoundManager));
        typeof(SettingsScreen).GetMethod(handler, BindingFlags.NonPublic | BindingFlags.Instance).Invoke(page, null);
        Object.DestroyNow(o);
    }
}
