using System;
using System.Collections.Generic;

namespace RarodEngine
{
    // Control IDs, hot control, per-control state, the built-in skin, the
    // points between GUI and screen space, and the three calls the native
    // GUI makes around every behaviour's OnGUI.
    public partial class GUIUtility
    {
        static int s_SkinMode;
        static int s_PassInstanceID;

        public GUIUtility() { }

        public static int GetControlIDForFocus(FocusType focus) { return GetControlID(0, focus); }
        public static int GetControlIDForContent(GUIContent content, FocusType focus)
        {
            return GetControlID(content.HintHash(), focus);
        }
        public static int GetControlIDInRect(FocusType focus, Rect rect) { return NextControlIDInRect(0, focus, rect); }
        public static int GetControlIDWithHintInRect(int hint, FocusType focus, Rect rect)
        {
            return NextControlIDInRect(hint, focus, rect);
        }
        public static int GetControlIDForContentInRect(GUIContent content, FocusType focus, Rect rect)
        {
            return NextControlIDInRect(content.HintHash(), focus, rect);
        }
        public static int NextControlIDInRect(int hint, FocusType focus, Rect rect)
        {
            return INTERNAL_CALL_Internal_GetNextControlID2(hint, focus, ref rect);
        }

        public static int GetHotControl() { return Internal_GetHotControl(); }
        public static void SetHotControl(int value) { Internal_SetHotControl(value); }

        public static object GetControlState(Type type, int controlID)
        {
            return GUIControlStateCache.GetOrCreate(type, controlID);
        }
        public static object QueryControlState(Type type, int controlID)
        {
            return GUIControlStateCache.Query(type, controlID);
        }

        public static GUISkin GetDefaultSkin() { return LoadSkinForMode(s_SkinMode); }
        public static GUISkin LoadSkinForMode(int mode) { return GetBuiltinSkin(mode); }

        static void BeginGUI(int skinMode, int instanceID, int useGUILayout)
        {
            s_SkinMode = skinMode;
            s_PassInstanceID = instanceID;
            GUI.SetSkinUnchecked(null);
            if (useGUILayout != 0)
            {
                GUILayoutUtility.SelectCache(instanceID, false);
                GUILayoutUtility.BeginBehaviourLayout(instanceID);
            }
            GUI.changed = false;
        }

        static void EndGUI(int layoutType)
        {
            try
            {
                if (Event.GetCurrent().type == EventType.LayoutPass)
                {
                    if (layoutType == 1)
                        GUILayoutUtility.ComputeLayout();
                    else if (layoutType == 2)
                        GUILayoutUtility.ComputeLayoutFullScreen();
                }
                GUILayoutUtility.SelectCache(s_PassInstanceID, false);
            }
            finally
            {
                Internal_ExitGUI();
            }
        }

        // True when the error is the leave-GUI signal, itself or one level in.
        static bool EndGUIFromException(Exception exception)
        {
            if (exception == null)
                return false;
            if (!(exception is LeaveGUIException) && !(exception.InnerException is LeaveGUIException))
                return false;
            Internal_ExitGUI();
            return true;
        }

        public static void LeaveGUI() { throw new LeaveGUIException(); }

        public static void CheckInGUIPass()
        {
            if (Internal_GetGUIDepth() <= 0)
                throw new ArgumentException("GUI functions can only be called from inside OnGUI.");
        }

        public static Vector2 GuiPointToScreen(Vector2 point) { return GUIClip.UnclipPoint(point); }
        public static Rect GuiRectToScreen(Rect rect)
        {
            Vector2 corner = GuiPointToScreen(new Vector2(rect.x, rect.y));
            return new Rect(corner.x, corner.y, rect.width, rect.height);
        }
        public static Vector2 ScreenPointToGui(Vector2 point) { return GUIClip.ClipPoint(point); }

        public static void RotateAroundPoint(float angle, Vector2 pivot)
        {
            Matrix4x4 old = GUI.GetMatrix();
            GUI.SetMatrix(Matrix4x4.MakeIdentity());
            Vector2 p = GUIClip.UnclipPoint(pivot);
            Vector3 at = new Vector3(p.x, p.y, 0f);
            Matrix4x4 m = Matrix4x4.FromTranslationRotationScale(at, Quaternion.FromEulerDegrees(0f, 0f, angle), One) *
                          Matrix4x4.FromTranslationRotationScale(-at, Quaternion.MakeIdentity(), One);
            GUI.SetMatrix(m * old);
        }

        public static void ScaleAroundPoint(Vector2 scale, Vector2 pivot)
        {
            Matrix4x4 old = GUI.GetMatrix();
            Vector2 p = GUIClip.UnclipPoint(pivot);
            Vector3 at = new Vector3(p.x, p.y, 0f);
            Matrix4x4 m =
                Matrix4x4.FromTranslationRotationScale(at, Quaternion.MakeIdentity(), new Vector3(scale.x, scale.y, 1f)) *
                Matrix4x4.FromTranslationRotationScale(-at, Quaternion.MakeIdentity(), One);
            GUI.SetMatrix(m * old);
        }

        static Vector3 One { get { return new Vector3(1f, 1f, 1f); } }
    }

    // The per-control state objects, kept for the rest of the process.
    public sealed class GUIControlStateCache
    {
        static readonly Dictionary<int, object> s_StateTable = new Dictionary<int, object>();

        public static object GetOrCreate(Type type, int controlID)
        {
            object found;
            if (s_StateTable.TryGetValue(controlID, out found) && found != null && found.GetType() == type)
                return found;
            object made = Activator.CreateInstance(type);
            s_StateTable[controlID] = made;
            return made;
        }

        public static object Query(Type type, int controlID)
        {
            object found = s_StateTable[controlID];
            return type.IsInstanceOfType(found) ? found : null;
        }
    }
}
