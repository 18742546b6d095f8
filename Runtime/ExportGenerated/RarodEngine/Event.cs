using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace RarodEngine
{
    // The native event type codes; 13 and 14 are the command events.
    public enum EventType
    {
        MousePress = 0,
        MouseRelease = 1,
        MouseMotion = 2,
        MouseDragMotion = 3,
        KeyPress = 4,
        KeyRelease = 5,
        WheelScroll = 6,
        RepaintPass = 7,
        LayoutPass = 8,
        DragHover = 9,
        DragDrop = 10,
        Ignored = 11,
        Consumed = 12,
        ValidateCommand = 13,
        ExecuteCommand = 14,
        DragLeave = 15
    }

    [Flags]
    public enum EventModifiers
    {
        None = 0,
        Shift = 1,
        Control = 2,
        Alt = 4,
        Command = 8,
        NumericKeypad = 16,
        CapsLock = 32,
        FunctionKey = 64
    }

    // A handle on a native input event. Every field lives in the native
    // record; the class adds the current and master events, the modifier
    // flags, the key-string parser, equality and a text form.
    [StructLayout(LayoutKind.Sequential)]
    public class Event
    {
        [NonSerialized] internal IntPtr m_Ptr;
        // A wrapper of a record the engine owns frees nothing.
        [NonSerialized] bool m_Borrowed;

        static Event s_Current;
        static Event s_MasterEvent;
        static Dictionary<string, int> s_KeyNames;

        public Event() { Init(); }

        public Event(Event other)
        {
            if (other == null)
                throw new ArgumentException("Event to copy from is null.");
            InitCopy(other);
        }

        internal Event(IntPtr record)
        {
            m_Borrowed = true;
            InitPtr(record);
        }

        ~Event()
        {
            if (!m_Borrowed)
                Cleanup();
        }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void Init();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Cleanup();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void InitCopy(Event other);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void InitPtr(IntPtr record);

        public extern EventType rawType { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        // The type as the GUI state filters it.
        public extern EventType type
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern EventType GetTypeForControl(int controlID);
        public extern int button
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern EventModifiers modifiers
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float pressure
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int clickCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern char character
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern string commandName
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern KeyCode keyCode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Use();

        public Vector2 GetMousePosition()
        {
            Vector2 value;
            Internal_GetMousePosition(out value);
            return value;
        }
        public void SetMousePosition(Vector2 value) { INTERNAL_CALL_Internal_SetMousePosition(this, ref value); }
        public Vector2 GetDelta()
        {
            Vector2 value;
            Internal_GetMouseDelta(out value);
            return value;
        }
        public void SetDelta(Vector2 value) { INTERNAL_CALL_Internal_SetMouseDelta(this, ref value); }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_GetMousePosition(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_GetMouseDelta(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_SetMousePosition(Event self, ref Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_SetMouseDelta(Event self, ref Vector2 value);

        // The GUI's events carry no ray.
        public Ray GetMouseRay() { return Ray.FromOriginDirection(Vector3.FromXYZ(0, 1, 0), Vector3.FromXYZ(0, 1, 0)); }
        public void SetMouseRay(Ray value) { }

        public bool GetShift() { return HasModifier(EventModifiers.Shift); }
        public bool GetControl() { return HasModifier(EventModifiers.Control); }
        public bool GetAlt() { return HasModifier(EventModifiers.Alt); }
        public bool GetCommand() { return HasModifier(EventModifiers.Command); }
        public bool GetCapsLock() { return HasModifier(EventModifiers.CapsLock); }
        public bool GetNumeric() { return HasModifier(EventModifiers.NumericKeypad); }
        public bool GetFunctionKey() { return HasModifier(EventModifiers.FunctionKey); }
        public void SetShift(bool value) { SetModifier(EventModifiers.Shift, value); }
        public void SetControl(bool value) { SetModifier(EventModifiers.Control, value); }
        public void SetAlt(bool value) { SetModifier(EventModifiers.Alt, value); }
        public void SetCommand(bool value) { SetModifier(EventModifiers.Command, value); }
        public void SetCapsLock(bool value) { SetModifier(EventModifiers.CapsLock, value); }
        public void SetNumeric(bool value) { SetModifier(EventModifiers.NumericKeypad, value); }

        bool HasModifier(EventModifiers bit) { return (modifiers & bit) != 0; }
        void SetModifier(EventModifiers bit, bool on)
        {
            if (on)
                modifiers |= bit;
            else
                modifiers &= ~bit;
        }

        public static Event GetCurrent() { return s_Current; }

        // Null makes the master event current again.
        public static void SetCurrent(Event value)
        {
            s_Current = value != null ? value : s_MasterEvent;
            Internal_SetNativeEvent(s_Current.m_Ptr);
        }

        // The engine calls this before every event of a GUI pass.
        static void Internal_MakeMasterEventCurrent()
        {
            if (s_MasterEvent == null)
                s_MasterEvent = new Event();
            s_Current = s_MasterEvent;
            Internal_SetNativeEvent(s_MasterEvent.m_Ptr);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_SetNativeEvent(IntPtr record);

        public bool IsKey()
        {
            EventType t = type;
            return t == EventType.KeyPress || t == EventType.KeyRelease;
        }

        public bool IsMouse()
        {
            EventType t = type;
            return t == EventType.MouseMotion || t == EventType.MousePress || t == EventType.MouseRelease ||
                   t == EventType.MouseDragMotion;
        }

        // One entry of the key-name table: the key code, the character it
        // sets (-1: none) and what it does to the function-key bit (1 sets,
        // -1 clears, 0 leaves it).
        struct KeyEntry
        {
            public string name;
            public KeyCode code;
            public int character;
            public int functionKey;
            public KeyEntry(string name, KeyCode code, int character, int functionKey)
            {
                this.name = name;
                this.code = code;
                this.character = character;
                this.functionKey = functionKey;
            }
        }

        static readonly KeyEntry[] kKeyEntries = MakeKeyEntries();

        static KeyEntry[] MakeKeyEntries()
        {
            List<KeyEntry> entries = new List<KeyEntry>(49);
            for (int digit = 0; digit < 10; ++digit)
                entries.Add(new KeyEntry("[" + digit + "]", KeyCode.Keypad0 + digit, '0' + digit, 0));
            entries.Add(new KeyEntry("[.]", KeyCode.KeypadPeriod, '.', 0));
            entries.Add(new KeyEntry("[/]", KeyCode.KeypadDivide, '/', 0));
            entries.Add(new KeyEntry("[-]", KeyCode.KeypadMinus, '-', 0));
            entries.Add(new KeyEntry("[+]", KeyCode.KeypadPlus, '+', 0));
            entries.Add(new KeyEntry("[=]", KeyCode.KeypadEquals, '=', 0));
            entries.Add(new KeyEntry("equals", KeyCode.KeypadEquals, '=', 0));
            entries.Add(new KeyEntry("enter", KeyCode.KeypadEnter, '\n', 0));
            entries.Add(new KeyEntry("up", KeyCode.UpArrow, -1, 1));
            entries.Add(new KeyEntry("down", KeyCode.DownArrow, -1, 1));
            entries.Add(new KeyEntry("left", KeyCode.LeftArrow, -1, 1));
            entries.Add(new KeyEntry("right", KeyCode.RightArrow, -1, 1));
            entries.Add(new KeyEntry("insert", KeyCode.Insert, -1, 1));
            entries.Add(new KeyEntry("home", KeyCode.Home, -1, 1));
            entries.Add(new KeyEntry("end", KeyCode.End, -1, 1));
            entries.Add(new KeyEntry("pgup", KeyCode.PageUp, -1, 1));
            entries.Add(new KeyEntry("page up", KeyCode.PageUp, -1, 1));
            entries.Add(new KeyEntry("pgdown", KeyCode.PageDown, -1, 1));
            entries.Add(new KeyEntry("page down", KeyCode.PageDown, -1, 1));
            entries.Add(new KeyEntry("backspace", KeyCode.Backspace, -1, 1));
            entries.Add(new KeyEntry("delete", KeyCode.Delete, -1, 1));
            entries.Add(new KeyEntry("tab", KeyCode.Tab, -1, 0));
            for (int f = 1; f <= 15; ++f)
                entries.Add(new KeyEntry("f" + f, KeyCode.F1 + (f - 1), -1, 1));
            entries.Add(new KeyEntry("escape", KeyCode.Escape, -1, 0));
            entries.Add(new KeyEntry("return", KeyCode.Return, '\n', -1));
            entries.Add(new KeyEntry("space", KeyCode.Space, ' ', -1));
            return entries.ToArray();
        }

        static Dictionary<string, int> KeyNames()
        {
            if (s_KeyNames == null)
            {
                Dictionary<string, int> names = new Dictionary<string, int>(49);
                for (int i = 0; i < kKeyEntries.Length; ++i)
                    names.Add(kKeyEntries[i].name, i);
                s_KeyNames = names;
            }
            return s_KeyNames;
        }

        // Modifier prefixes ("&" Alt, "^" Control, "%" Command, "#" Shift)
        // followed by a key name, a single character or a key-code name.
        public static Event FromKeyString(string key)
        {
            Event evt = new Event();
            evt.type = EventType.KeyPress;
            if (string.IsNullOrEmpty(key))
                return evt;

            int start = 0;
            EventModifiers prefix = EventModifiers.None;
            for (; start < key.Length; ++start)
            {
                char c = key[start];
                if (c == '&')
                    prefix |= EventModifiers.Alt;
                else if (c == '^')
                    prefix |= EventModifiers.Control;
                else if (c == '%')
                    prefix |= EventModifiers.Command;
                else if (c == '#')
                    prefix |= EventModifiers.Shift;
                else
                    break;
            }
            evt.modifiers = prefix;
            string rest = key.Substring(start).ToLowerInvariant();

            int index;
            if (KeyNames().TryGetValue(rest, out index))
            {
                KeyEntry entry = kKeyEntries[index];
                evt.keyCode = entry.code;
                if (entry.character >= 0)
                    evt.character = (char)entry.character;
                if (entry.functionKey > 0)
                    evt.modifiers |= EventModifiers.FunctionKey;
                else if (entry.functionKey < 0)
                    evt.modifiers &= ~EventModifiers.FunctionKey;
                return evt;
            }
            if (rest.Length == 1)
            {
                evt.character = rest[0];
                evt.keyCode = (KeyCode)rest[0];
                if (evt.modifiers != EventModifiers.None)
                    evt.character = '\0';
                return evt;
            }
            try
            {
                evt.keyCode = (KeyCode)Enum.Parse(typeof(KeyCode), rest, true);
            }
            catch (ArgumentException)
            {
                Debug.WriteError(TextFormatting.Format("Unable to find key name that matches '{0}'", rest));
            }
            return evt;
        }

        public int HashCode()
        {
            int hash = 1;
            if (IsKey())
                hash = (ushort)keyCode;
            if (IsMouse())
                hash = GetMousePosition().HashCode();
            return hash * 37 | (int)modifiers;
        }

        public bool EqualsEvent(object other)
        {
            if (other == null)
                return false;
            if (ReferenceEquals(this, other))
                return true;
            if (other.GetType() != GetType())
                return false;
            Event e = (Event)other;
            if (type != e.type || modifiers != e.modifiers)
                return false;
            if (IsKey())
                return keyCode == e.keyCode;
            if (IsMouse())
                return Vector2.NearlyEqual(GetMousePosition(), e.GetMousePosition());
            return false;
        }

        public string ToText()
        {
            if (IsKey())
            {
                if (character == '\0')
                    return TextFormatting.Format("Event:{0}   Character:\\0   Modifiers:{1}   KeyCode:{2}", type,
                                                 modifiers, keyCode);
                return TextFormatting.Format("Event:" + type + "   Character:" + (int)character + "   Modifiers:" +
                                             modifiers + "   KeyCode:" + keyCode);
            }
            if (IsMouse())
                return TextFormatting.Format("Event:{0}   Position:{1}   Modifiers:{2}", type, GetMousePosition(),
                                             modifiers);
            EventType t = type;
            if (t == EventType.ExecuteCommand || t == EventType.ValidateCommand)
                return TextFormatting.Format("Event:{0}  \"{1}\"", t, commandName);
            return t.ToString();
        }

        public override int GetHashCode() { return HashCode(); }
        public override bool Equals(object other) { return EqualsEvent(other); }
        public override string ToString() { return ToText(); }
    }

    // Thrown by GUI code to leave the rest of the running OnGUI call; the
    // engine takes it as the leave-GUI signal, not as an error.
    public class LeaveGUIException : Exception
    {
        public LeaveGUIException() { }
    }
}
