// The Badging API (setAppBadge, clearAppBadge) over the badge commands, and the automatic unread
// count that notifications raise while the page does not drive the badge itself.
function createBadge(invoke) {
  const MAX_BADGE_COUNT = 99999;
  const BADGE_DOT = '\u2022';
  // The page drives the badge itself; notifications then leave it alone.
  let pageManagedBadge = false;
  // A count raised by notifications is showing and the next interaction clears it.
  let autoBadgeActive = false;

  function normalizeBadgeCount(count) {
    if (typeof count !== 'number' || !Number.isFinite(count)) {
      throw new TypeError('Badge count must be a finite number.');
    }
    const whole = Math.floor(count);
    return whole > 0 ? Math.min(whole, MAX_BADGE_COUNT) : null;
  }

  const badgeCommand = (command, args) => invoke(command, args).then(() => undefined, () => undefined);

  function setAppBadge(count) {
    if (count === undefined) {
      pageManagedBadge = true;
      autoBadgeActive = false;
      return badgeCommand('set_dock_badge_label', { label: BADGE_DOT });
    }
    let normalized;
    try {
      normalized = normalizeBadgeCount(count);
    } catch (error) {
      return Promise.reject(error);
    }
    autoBadgeActive = false;
    if (normalized === null) {
      pageManagedBadge = false;
      return badgeCommand('clear_dock_badge');
    }
    pageManagedBadge = true;
    return badgeCommand('set_dock_badge', { count: normalized });
  }

  function clearAppBadge() {
    pageManagedBadge = false;
    autoBadgeActive = false;
    return badgeCommand('clear_dock_badge');
  }

  return {
    setAppBadge,
    clearAppBadge,
    // An unread notification was shown here.
    countUnread() {
      if (pageManagedBadge) return;
      autoBadgeActive = true;
      invoke('increment_dock_badge').catch(() => {});
    },
    // An unread notification was counted by the window that showed its copy; reading it here
    // must clear that count.
    countedElsewhere() {
      if (!pageManagedBadge) autoBadgeActive = true;
    },
    // The user is reading the page.
    interaction() {
      if (pageManagedBadge || !autoBadgeActive) return;
      autoBadgeActive = false;
      invoke('clear_dock_badge').catch(() => {});
    },
  };
}
