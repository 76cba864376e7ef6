// What an export, a copy or an import from a browser left out, as its answer's data tells it
// ("（已略过 N 个链接）": a profile carries no links); nothing when it left nothing out.
export const linksLeftOut = (data) => (typeof data === 'string' ? data : '')
