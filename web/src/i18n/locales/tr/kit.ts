// Turkish texts of the shared components of the kit.

export const kit = {
  passwordField: {
    show: "Göster",
    hide: "Gizle",
    showLabel: "Parolayı göster",
    hideLabel: "Parolayı gizle",
  },
} as const;
