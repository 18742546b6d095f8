using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using RarodEngine.SocialPlatforms.Impl;

namespace RarodEngine.SocialPlatforms.GameCenter
{
    // Records the native side fills; field order and kinds are its contract.
    [StructLayout(LayoutKind.Sequential)]
    public struct GcUserProfileData
    {
        public string userName;
        public string userID;
        public int isFriend;
        public Texture2D image;

        public PlayerProfile ToUserProfile()
        {
            return new PlayerProfile(userName, userID, isFriend == 1, UserState.Offline, image);
        }

        public void AddToArray(ref PlayerProfile[] array, int number)
        {
            if (array.Length > number && number >= 0)
                array[number] = ToUserProfile();
            else
                Debug.WriteMessage("Index number out of bounds when setting user data");
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct GcAchievementDescriptionData
    {
        public string identifier;
        public string title;
        public Texture2D image;
        public string achievedDescription;
        public string unachievedDescription;
        public int hidden;
        public int points;

        public AchievementDetails ToAchievementDescription()
        {
            return new AchievementDetails(identifier, title, image, achievedDescription, unachievedDescription,
                                          hidden != 0, points);
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct GcAchievementData
    {
        public string identifier;
        public double percentCompleted;
        public int completed;
        public int hidden;
        public int lastReportedDate;

        public Achievement ToAchievement()
        {
            return new Achievement(identifier, percentCompleted, completed != 0, hidden != 0,
                                   new DateTime(1970, 1, 1, 0, 0, 0, 0).AddSeconds(lastReportedDate));
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct GcScoreData
    {
        public string category;
        public int valueLow;
        public int valueHigh;
        public int date;
        public string formattedValue;
        public string playerID;
        public int rank;

        public ScoreEntry ToScore()
        {
            long value = ((long)valueHigh << 32) + (long)(uint)valueLow;
            return new ScoreEntry(category, value, playerID, new DateTime(1970, 1, 1, 0, 0, 0, 0).AddSeconds(date),
                                  formattedValue, rank);
        }
    }

    // One score load of a score board; the native record lives until Dispose.
    public class GcLeaderboard
    {
#pragma warning disable 169 // written by the native side
        IntPtr m_InternalLeaderboard;
#pragma warning restore 169
        ScoreBoard m_GenericLeaderboard;

        internal GcLeaderboard(ScoreBoard board)
        {
            m_GenericLeaderboard = board;
        }

        internal bool Contains(ScoreBoard board)
        {
            return m_GenericLeaderboard == board;
        }

        void SetScores(GcScoreData[] scoreData)
        {
            ScoreEntry[] scores = new ScoreEntry[scoreData.Length];
            for (int i = 0; i < scoreData.Length; ++i)
                scores[i] = scoreData[i].ToScore();
            m_GenericLeaderboard.SetScores(scores);
        }

        void SetLocalScore(GcScoreData scoreData)
        {
            m_GenericLeaderboard.SetLocalUserScore(scoreData.ToScore());
        }

        void SetMaxRange(uint maxRange)
        {
            m_GenericLeaderboard.SetMaxRange(maxRange);
        }

        void SetTitle(string title)
        {
            m_GenericLeaderboard.SetTitle(title);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void Internal_LoadScores(string category, int from, int count, int playerScope, int timeScope);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void Internal_LoadScoresWithUsers(string category, int timeScope, string[] userIDs);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern bool Loading();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Dispose();
    }

    public class GameCenterPlatform : SocialPlatformApi
    {
        static Action<bool> s_AuthenticateCallback;
        static Action<bool> s_FriendsCallback;
        static Action<IAchievementDescription[]> s_AchievementDescriptionLoaderCallback;
        static Action<IAchievement[]> s_AchievementLoaderCallback;
        static Action<bool> s_ProgressCallback;
        static Action<bool> s_ScoreCallback;
        static Action<IScore[]> s_ScoreLoaderCallback;
        static Action<bool> s_LeaderboardCallback;
        static Action<IUserProfile[]> s_UsersCallback;
        static Action<bool> s_ResetAchievements;
        static AchievementDetails[] s_adCache;
        static PlayerProfile[] s_friends;
        static PlayerProfile[] s_users;
        static LocalPlayerProfile m_LocalUser;
        static List<GcLeaderboard> m_GcBoards;

        static GameCenterPlatform()
        {
            s_adCache = new AchievementDetails[0];
            s_friends = new PlayerProfile[0];
            s_users = new PlayerProfile[0];
            m_GcBoards = new List<GcLeaderboard>();
        }

        // --- operations, in the platform interface's order

        public ILocalUser GetLocalUser()
        {
            if (m_LocalUser == null)
                m_LocalUser = new LocalPlayerProfile();
            if (Internal_Authenticated() && m_LocalUser.id == LocalPlayerProfile.PlaceholderID)
                RefreshLocalUser();
            return m_LocalUser;
        }

        public void FetchUsers(string[] userIDs, Action<IUserProfile[]> callback)
        {
            if (!CheckAuthenticated())
            {
                callback(new IUserProfile[0]);
                return;
            }
            s_UsersCallback = callback;
            Internal_LoadUsers(userIDs);
        }

        public void ReportProgress(string id, double progress, Action<bool> callback)
        {
            if (!CheckAuthenticated())
            {
                callback(false);
                return;
            }
            s_ProgressCallback = callback;
            Internal_ReportProgress(id, progress);
        }

        public void FetchAchievementDescriptions(Action<IAchievementDescription[]> callback)
        {
            if (!CheckAuthenticated())
            {
                callback(new IAchievementDescription[0]);
                return;
            }
            s_AchievementDescriptionLoaderCallback = callback;
            Internal_LoadAchievementDescriptions();
        }

        public void FetchAchievements(Action<IAchievement[]> callback)
        {
            if (!CheckAuthenticated())
            {
                callback(new IAchievement[0]);
                return;
            }
            s_AchievementLoaderCallback = callback;
            Internal_LoadAchievements();
        }

        public IAchievement NewAchievement()
        {
            return new Achievement();
        }

        public void ReportScore(long score, string board, Action<bool> callback)
        {
            if (!CheckAuthenticated())
            {
                callback(false);
                return;
            }
            s_ScoreCallback = callback;
            Internal_ReportScore(score, board);
        }

        public void FetchScores(string category, Action<IScore[]> callback)
        {
            if (!CheckAuthenticated())
            {
                callback(new IScore[0]);
                return;
            }
            s_ScoreLoaderCallback = callback;
            Internal_LoadScores(category);
        }

        public ILeaderboard NewScoreBoard()
        {
            return new ScoreBoard();
        }

        public void OpenAchievementsView()
        {
            Internal_ShowAchievementsUI();
        }

        public void OpenLeaderboardView()
        {
            Internal_ShowLeaderboardUI();
        }

        public void RequestAuthentication(ILocalUser user, Action<bool> callback)
        {
            s_AuthenticateCallback = callback;
            Internal_Authenticate();
        }

        public void FetchFriends(ILocalUser user, Action<bool> callback)
        {
            s_FriendsCallback = callback;
            Internal_LoadFriends();
        }

        public void FetchScoreBoard(ILeaderboard board, Action<bool> callback)
        {
            if (!CheckAuthenticated())
            {
                callback(false);
                return;
            }
            s_LeaderboardCallback = callback;
            ScoreBoard scoreBoard = (ScoreBoard)board;
            GcLeaderboard loader = new GcLeaderboard(scoreBoard);
            m_GcBoards.Add(loader);
            string[] filter = scoreBoard.GetUserFilter();
            if (filter.Length > 0)
                loader.Internal_LoadScoresWithUsers(board.id, (int)board.timeScope, filter);
            else
                loader.Internal_LoadScores(board.id, board.range.from, board.range.count, (int)board.userScope,
                                           (int)board.timeScope);
        }

        public bool IsScoreBoardLoading(ILeaderboard board)
        {
            if (!CheckAuthenticated())
                return false;
            ScoreBoard scoreBoard = (ScoreBoard)board;
            // The newest load of the board answers.
            for (int i = m_GcBoards.Count - 1; i >= 0; --i)
            {
                if (m_GcBoards[i].Contains(scoreBoard))
                    return m_GcBoards[i].Loading();
            }
            return false;
        }

        public static void SetDefaultAchievementBanner(bool value)
        {
            Internal_ShowDefaultAchievementBanner(value);
        }

        public static void OpenLeaderboardViewFor(string leaderboardID, TimeScope timeScope)
        {
            Internal_ShowSpecificLeaderboardUI(leaderboardID, (int)timeScope);
        }

        public static void ResetAchievements(Action<bool> callback)
        {
            s_ResetAchievements = callback;
            Internal_ResetAllAchievements();
        }

        // --- helpers

        bool CheckAuthenticated()
        {
            if (!GetLocalUser().authenticated)
            {
                Debug.WriteMessage("Not authenticated to the Game Center: authenticate the local user first");
                return false;
            }
            return true;
        }

        static void RefreshLocalUser()
        {
            if (m_LocalUser == null)
                m_LocalUser = new LocalPlayerProfile();
            m_LocalUser.SetAuthenticated(Internal_Authenticated());
            m_LocalUser.SetUserName(Internal_UserName());
            m_LocalUser.SetUserID(Internal_UserID());
            m_LocalUser.SetUnderage(Internal_Underage());
            m_LocalUser.SetImage(Internal_UserImage());
        }

        static void SetPlayerImage(PlayerProfile[] array, Texture2D texture, int number)
        {
            if (array.Length <= number || number < 0)
            {
                Debug.WriteMessage("Index number out of bounds when setting user image");
                texture = new Texture2D(76, 76);
            }
            if (array.Length > number && number >= 0)
                array[number].SetImage(texture);
            else
                Debug.WriteMessage("Failed to set user image; the user list has no entry " + number);
        }

        // --- callbacks the native side calls by name

        static void AuthenticateCallbackWrapper(int result)
        {
            if (s_AuthenticateCallback != null)
            {
                RefreshLocalUser();
                s_AuthenticateCallback(result == 1);
            }
        }

        // Friend loading refused before it started (no sign-in or no support).
        static void FriendsCallbackWrapper(int result)
        {
            if (s_FriendsCallback != null)
                s_FriendsCallback(result == 1);
        }

        static void ClearFriends(int size)
        {
            if (s_friends.Length != size)
                s_friends = new PlayerProfile[size];
        }

        static void SetFriends(GcUserProfileData data, int number)
        {
            data.AddToArray(ref s_friends, number);
        }

        static void SetFriendImage(Texture2D texture, int number)
        {
            SetPlayerImage(s_friends, texture, number);
        }

        static void TriggerFriendsCallbackWrapper(int result)
        {
            if (m_LocalUser == null)
                m_LocalUser = new LocalPlayerProfile();
            m_LocalUser.SetFriends(s_friends);
            if (s_FriendsCallback != null)
                s_FriendsCallback(result == 1);
        }

        static void ClearUsers(int size)
        {
            if (s_users.Length != size)
                s_users = new PlayerProfile[size];
        }

        static void SetUser(GcUserProfileData data, int number)
        {
            data.AddToArray(ref s_users, number);
        }

        static void SetUserImage(Texture2D texture, int number)
        {
            SetPlayerImage(s_users, texture, number);
        }

        static void TriggerUsersCallbackWrapper()
        {
            if (s_UsersCallback != null)
                s_UsersCallback(s_users);
        }

        static void ClearAchievementDescriptions(int size)
        {
            if (s_adCache == null || s_adCache.Length != size)
                s_adCache = new AchievementDetails[size];
        }

        static void SetAchievementDescription(GcAchievementDescriptionData data, int number)
        {
            if (number >= 0 && number < s_adCache.Length)
                s_adCache[number] = data.ToAchievementDescription();
            else
                Debug.WriteMessage("Index number out of bounds when setting achievement description");
        }

        static void SetAchievementDescriptionImage(Texture2D texture, int number)
        {
            if (number < 0 || number >= s_adCache.Length || s_adCache[number] == null)
            {
                Debug.WriteMessage("Achievement description image out of bounds: " + number);
                return;
            }
            s_adCache[number].SetImage(texture);
        }

        static void TriggerAchievementDescriptionCallback()
        {
            if (s_AchievementDescriptionLoaderCallback != null && s_adCache != null)
            {
                if (s_adCache.Length == 0)
                    Debug.WriteMessage("No achievement descriptions returned");
                s_AchievementDescriptionLoaderCallback(s_adCache);
            }
        }

        static void AchievementCallbackWrapper(GcAchievementData[] result)
        {
            if (s_AchievementLoaderCallback == null)
                return;
            if (result.Length == 0)
                Debug.WriteMessage("No achievements returned");
            Achievement[] achievements = new Achievement[result.Length];
            for (int i = 0; i < result.Length; ++i)
                achievements[i] = result[i].ToAchievement();
            s_AchievementLoaderCallback(achievements);
        }

        static void ProgressCallbackWrapper(bool success)
        {
            if (s_ProgressCallback != null)
                s_ProgressCallback(success);
        }

        static void ScoreCallbackWrapper(bool success)
        {
            if (s_ScoreCallback != null)
                s_ScoreCallback(success);
        }

        static void ScoreLoaderCallbackWrapper(GcScoreData[] result)
        {
            if (s_ScoreLoaderCallback == null)
                return;
            ScoreEntry[] scores = new ScoreEntry[result.Length];
            for (int i = 0; i < result.Length; ++i)
                scores[i] = result[i].ToScore();
            s_ScoreLoaderCallback(scores);
        }

        static void LeaderboardCallbackWrapper(bool success)
        {
            if (s_LeaderboardCallback != null)
                s_LeaderboardCallback(success);
        }

        static void TriggerResetAchievementCallback(bool result)
        {
            if (s_ResetAchievements != null)
                s_ResetAchievements(result);
        }

        // --- internal calls

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void Internal_Authenticate();
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern bool Internal_Authenticated();
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern string Internal_UserName();
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern string Internal_UserID();
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern bool Internal_Underage();
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern Texture2D Internal_UserImage();
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void Internal_LoadFriends();
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void Internal_LoadUsers(string[] userIds);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void Internal_LoadAchievementDescriptions();
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void Internal_LoadAchievements();
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void Internal_ReportProgress(string id, double progress);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void Internal_ReportScore(long score, string category);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void Internal_LoadScores(string category);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void Internal_ShowAchievementsUI();
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void Internal_ShowLeaderboardUI();
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void Internal_ShowSpecificLeaderboardUI(string leaderboardID, int timeScope);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void Internal_ResetAllAchievements();
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void Internal_ShowDefaultAchievementBanner(bool value);
    }
}
