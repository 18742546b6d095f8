using Type = System.Type;
using System.Reflection;
using RarodEngine;

// The pages' buttons pressed as their GUI passes call them, on the play
// scene's sound manager.
public static class PageButtonProbe
{
    // The handler of that name on a page of that class that never shows.
    public static void Press(string page, string handler)
    {
        Type type = typeof(SettingsScreen).Assembly.GetType(page);
        GameObject o = new GameObject(page);
        o.active = false;
        Component component = o.AddComponentOfType(type);
        type.GetField("sound").SetValue(component, Object.FindFirstObjectOfType(typeof(SoundManager)));
        type.GetMethod(handler, BindingFlags.NonPublic | BindingFlags.Instance).Invoke(component, null);
        Object.DestroyNow(o);
    }
}
